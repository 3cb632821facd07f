// The record of changes: what the options --dry-run, --report and
// --undo-file ask of the data files, as a stack of shims put together once,
// from the options, over the system files:
//   - the undo keeper (changes/undo_keeper.h), with --undo-file: each file's
//     whole content into the undo file before its first change;
//   - the change log (changes/change_log.h), always: every change field by
//     field, and the totals of each file, which the report lists;
//   - the dry-run overlay (changes/dry_run.h), with --dry-run: every change
//     kept in memory instead of on the disk.
// Attached to the Dos, it is what every record file works through. The
// shims share one table of the files they know (changes/file_table.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "changes/change_log.h"
#include "changes/dry_run.h"
#include "changes/file_table.h"
#include "changes/layouts.h"
#include "changes/undo_keeper.h"
#include "dos/dos.h"
#include "dos/undo_file.h"

namespace korvex::changes {

using dos::Dos;
using dos::UndoHead;

class FileChanges {
 public:
  using What = ChangeLog::What;
  using Change = ChangeLog::Change;
  using Why = ChangeLog::Why;
  using File = changes::File;
  static constexpr int kUnknownFile = changes::kUnknownFile;
  static constexpr int kNoField = ChangeLog::kNoField;

  struct Options {
    bool dry_run = false;
    std::string undo_path;    // absolute; empty: no undo file
    std::string report_path;  // absolute; empty: no report file
    bool explain = false;     // a report is asked for: the jobs say why they make each change
  };
  FileChanges(Dos& dos, Options options);
  // Detaches itself from the Dos.
  ~FileChanges();
  FileChanges(const FileChanges&) = delete;
  FileChanges& operator=(const FileChanges&) = delete;

  // From Attach to Detach the record files of dos work through the stack.
  void Attach() { dos_.SetChanges(this, top_); }
  void Detach();
  // The top of the stack.
  dos::Files& Stack() { return *top_; }

  bool DryRun() const { return overlay_.has_value(); }
  // Creates the undo file; 80 when it exists. Before the job starts.
  IoResult StartUndoFile() { return undo_ ? undo_->Start() : kOk; }
  // Set when the job came to a file that is the report or the undo file:
  // what it is. The job was refused that file before anything changed it.
  const std::string& Clash() const { return table_.Clash(); }
  const std::string& UndoPath() const;
  // Where the run is, for the report and the undo file; known once the
  // settings are read.
  void SetRun(const UndoHead& run);
  bool RunKnown() const { return run_known_; }
  const UndoHead& Run() const { return run_; }
  // What went wrong with the undo file, for the line after the run.
  const std::string& UndoProblem() const;

  bool Explaining() const { return log_->Explaining(); }
  void Explain(Why why) { log_->Explain(std::move(why)); }
  void ExplainAlso(Why why) { log_->ExplainAlso(std::move(why)); }
  void EndExplanation() { log_->EndExplanation(); }

  // The end of the run: the undo file gets the state each file was left in.
  IoResult Finish(int exit_code) { return undo_ ? undo_->Finish(exit_code) : kOk; }

  // What the views read.
  const std::vector<Change>& Changes() const { return log_->Changes(); }
  const std::vector<File>& Files() const { return table_.Files(); }
  // The file's size now, as the run sees it; nothing when it does not exist.
  std::optional<std::int64_t> SizeNow(int file);
  static std::string FieldName(const Change& c) { return ChangeLog::FieldName(c); }

 private:
  Dos& dos_;
  FileTable table_;
  std::optional<DryRunOverlay> overlay_;
  std::optional<ChangeLog> log_;
  std::optional<UndoKeeper> undo_;
  dos::Files* top_ = nullptr;
  UndoHead run_;
  bool run_known_ = false;
};

}  // namespace korvex::changes
