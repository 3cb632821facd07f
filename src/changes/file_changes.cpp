/*
 * Stacks the shims the options ask for and answers for those left out. Outside a dry run a change
 * passes the undo keeper, if there is one, then the log, then the system files. A dry run puts the
 * overlay under the log instead.
 */
#include "changes/file_changes.h"

namespace korvex::changes {

FileChanges::FileChanges(Dos& dos, Options options)
    : dos_(dos), table_(dos, std::move(options.report_path), options.undo_path) {
  // From the bottom up: a dry run writes nothing, so it keeps no undo file.
  dos::Files* below = &dos.SystemFiles();
  if (options.dry_run) below = &overlay_.emplace(table_, *below);
  below = &log_.emplace(table_, *below, options.explain);
  // table_ took a copy of undo_path, so it is still whole here to be tested and moved.
  if (!options.dry_run && !options.undo_path.empty())
    below = &undo_.emplace(table_, *below, dos, std::move(options.undo_path));
  top_ = below;
}

FileChanges::~FileChanges() { Detach(); }

void FileChanges::Detach() {
  // Only its own attachment is undone: a record attached since then stays.
  if (dos_.Changes() == this) dos_.SetChanges(nullptr, nullptr);
}

const std::string& FileChanges::UndoPath() const {
  static const std::string none;
  return undo_ ? undo_->Path() : none;
}

const std::string& FileChanges::UndoProblem() const {
  static const std::string none;
  return undo_ ? undo_->Problem() : none;
}

void FileChanges::SetRun(const UndoHead& run) {
  run_ = run;
  run_known_ = true;
  if (undo_) undo_->SetHead(run);
}

std::optional<std::int64_t> FileChanges::SizeNow(int file) {
  return overlay_ ? overlay_->SizeNow(file) : table_.SizeOnDisk(file);
}

}  // namespace korvex::changes
