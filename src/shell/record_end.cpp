/*
 * Ends the record of changes in a fixed order: FinishRecord closes the undo file first, then
 * builds the report and sends it to one place. ReportFile holds one handle from Create until
 * Remove or the destructor, and -1 means that no file is held.
 */
#include "shell/record_end.h"

#include <cstdint>
#include <cstdio>
#include <span>

namespace korvex {

namespace {

std::string WriteToStandardOutput(const std::string& text) {
  // fwrite may leave text in the buffer, so a refusal can first show at the flush.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    return "standard output refused it";
  return "";
}

}  // namespace

ReportFile::~ReportFile() {
  if (handle_ >= 0) dos_.Close(handle_);
}

std::string ReportFile::Create(const std::string& file) {
  const dos::IoResult r = dos_.CreateNewPath(file, handle_);
  if (r == dos::kFileExists) return "the file exists; the report is always a new file (--report=- for standard output)";
  return r == dos::kOk ? "" : "cannot be created: " + dos::ErrorText(r);
}

void ReportFile::Remove(const std::string& file) {
  // Without a file made by this run nothing is deleted, so the caller may pass any name, even "-".
  if (handle_ < 0) return;
  dos_.Close(handle_);
  handle_ = -1;
  dos_.DeletePath(dos_.AbsolutePath(file));
}

std::string ReportFile::Write(std::string_view text) {
  std::size_t put = 0;
  const dos::IoResult r =
      dos_.WriteAt(handle_, 0, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), put);
  if (r != dos::kOk || put < text.size()) return "error " + std::to_string(r != dos::kOk ? r : dos::kDiskWriteError);
  return "";
}

int FinishRecord(changes::FileChanges& changes, const RunEnd& end, int code, bool to_stdout, ReportFile& report,
                 bool* incomplete_out) {
  bool incomplete = false;
  changes.Finish(code);
  if (!changes.UndoProblem().empty()) {
    std::fprintf(stderr, "korvex: %s\n", changes.UndoProblem().c_str());
    incomplete = true;
  }
  if (to_stdout || report.IsOpen()) {
    const std::string json = ChangeReport(changes, end);
    const std::string why = to_stdout ? WriteToStandardOutput(json) : report.Write(json);
    if (!why.empty()) {
      std::fprintf(stderr, "korvex: the report could not be written: %s\n", why.c_str());
      incomplete = true;
    }
  }
  if (incomplete_out != nullptr) *incomplete_out = incomplete;
  // Only 0 is replaced: a run that stopped with 5 still gives 5 when its report fails, and
  // incomplete_out tells of the failure.
  return incomplete && code == 0 ? kRecordIncomplete : code;
}

}  // namespace korvex
