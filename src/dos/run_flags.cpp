#include "dos/run_flags.h"

#include <algorithm>

namespace korvex::dos {

void RunFlags::NoteFailure(const char* operation, std::string_view name, IoResult error, std::string_view detail,
                           IoResult open_error) {
  failure_.operation = operation;
  failure_.error = error;
  failure_.open_error = open_error;
  const auto copy = [](std::string_view text, auto& into) {
    const std::size_t n = std::min(text.size(), into.size() - 1);
    std::copy_n(text.data(), n, into.data());
    into[n] = '\0';
  };
  copy(name, failure_.name);
  copy(detail, failure_.detail);
}

void RunFlags::Notice(const std::string& line) const {
  for (std::size_t i = 0; i < notice_count_; ++i)
    if (notices_[i] == line) return;
  if (notice_count_ < notices_.size()) notices_[notice_count_++] = line;
}

std::vector<std::string> RunFlags::TakeNotices() {
  std::vector<std::string> out(notices_.begin(), notices_.begin() + static_cast<std::ptrdiff_t>(notice_count_));
  for (std::string& n : notices_) n.clear();
  notice_count_ = 0;
  return out;
}

}  // namespace korvex::dos
