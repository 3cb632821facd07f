// The end of a run that keeps a record of changes: the undo file gets its
// closing checksums and the report goes to its file or to standard output.
// What of this cannot be completed is said on the error output, and a run
// that would have ended with 0 then ends with 74, so that a script does not
// take a run whose undo file or report is incomplete for a success.
#pragma once

#include <string>
#include <string_view>

#include "changes/file_changes.h"
#include "dos/dos.h"
#include "shell/change_report.h"

namespace korvex {

// The exit code of a run whose undo file or report could not be completed;
// no run-time stop uses it.
inline constexpr int kRecordIncomplete = 74;

// The report file of --report=FILE: a new file, made before the job starts
// so that a name that cannot be used stops the run before it changes
// anything, and written when the run has ended.
class ReportFile {
 public:
  explicit ReportFile(dos::Dos& dos) : dos_(dos) {}
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  // An empty text, or why FILE cannot be the report file.
  std::string Create(const std::string& file);
  bool IsOpen() const { return handle_ >= 0; }
  // Closes and deletes the file this run made.
  void Remove(const std::string& file);
  // An empty text, or why text could not be written whole.
  std::string Write(std::string_view text);

 private:
  dos::Dos& dos_;
  int handle_ = -1;
};

// Finishes the record of a run that ended with code as end says: the undo
// file's closing checksums, then the report, to standard output with
// to_stdout, else into report when it is open. The run's exit code:
// kRecordIncomplete in place of 0 when either could not be completed;
// incomplete, when given, tells whether either could not be completed,
// whatever the code.
int FinishRecord(changes::FileChanges& changes, const RunEnd& end, int code, bool to_stdout, ReportFile& report,
                 bool* incomplete_out = nullptr);

}  // namespace korvex
