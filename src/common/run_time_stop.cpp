#include "common/run_time_stop.h"

#include <string_view>

namespace korvex {

std::string RunTimeStop::Place() const {
  std::string_view file = where.file_name();
  // Sources are compiled with their path relative to src/; keep only that.
  if (auto cut = file.rfind("src/"); cut != std::string_view::npos) file.remove_prefix(cut + 4);
  return std::string(file) + ":" + std::to_string(where.line_number());
}

std::string RunTimeStop::Message() const { return "Runtime error " + std::to_string(code) + " at " + Place() + "."; }

}  // namespace korvex
