/*
 * Puts a copy of a file into the undo file before passing on the call that changes it. Each
 * changing call finds the file's number, by name through the table or by handle through open_, and
 * goes through Keep; when that fails, the call returns the error and does not reach the files
 * below. Start must have created the undo file first, as Keep does nothing while it is not open.
 */
#include "changes/undo_keeper.h"

namespace korvex::changes {

using dos::kAccessDenied;

IoResult UndoKeeper::Keep(int file) {
  File& f = table_[file];
  if (!undo_.IsOpen() || f.kept) return kOk;
  IoResult r = kOk;
  // Track refuses the undo file by name, but a temporary file comes through TrackReplacement,
  // which makes no such test.
  if (f.path == undo_.Path()) {
    r = kAccessDenied;
    problem_ = "the data file " + f.name + " is the undo file; the run stopped before changing it";
  } else {
    r = undo_.Keep(dos_, f.name, f.path);
    // Set only on success, so that a failed copy is tried again at the next change.
    f.kept = r == kOk;
    if (r != kOk)
      problem_ = "the undo file " + undo_.Path() + " could not take the copy of " + f.name + " (" + f.path +
                 "): " + std::to_string(r) + "; the run stopped before changing it";
  }
  if (r != kOk) dos_.flags().NoteMustStop();
  return r;
}

IoResult UndoKeeper::KeepBoth(int from, int to) {
  if (const IoResult r = Keep(from); r != kOk) return r;
  return Keep(to);
}

IoResult UndoKeeper::KeepName(std::string_view name, int& file) {
  bool exists = false;
  IoResult error = kOk;
  file = table_.Track(name, exists, error);
  if (file == kUnknownFile) return error;
  return Keep(file);
}

IoResult UndoKeeper::KeepOpen(int handle) {
  const auto it = open_.find(handle);
  return it != open_.end() ? Keep(it->second) : kOk;
}

IoResult UndoKeeper::OpenExisting(std::string_view name, bool writable, int& handle) {
  if (!writable) return Below().OpenExisting(name, false, handle);
  int file = kUnknownFile;
  const IoResult r = table_.OpenTracked(Below(), name, handle, file);
  // Opening changes nothing, so there is no copy yet: the first WriteAt or Truncate on this handle
  // takes it. A handle opened for reading is not entered.
  if (r == kOk) open_[handle] = file;
  return r;
}

IoResult UndoKeeper::Create(std::string_view name, int& handle) {
  handle = -1;
  int file = kUnknownFile;
  // Create over an existing file empties it, so the copy must come first.
  if (const IoResult r = KeepName(name, file); r != kOk) return r;
  const IoResult r = Below().Create(name, handle);
  if (r == kOk) open_[handle] = file;
  return r;
}

IoResult UndoKeeper::CreateBeside(std::string_view beside, std::string_view temp, int& handle) {
  handle = -1;
  const FileTable::Replacing replacing = table_.TrackReplacement(*this, beside, temp, false);
  if (replacing.where.error != kOk) return replacing.where.error;
  const int file = replacing.temp;
  if (const IoResult r = Keep(file); r != kOk) return r;
  const IoResult r = Below().CreateBeside(beside, temp, handle);
  if (r == kOk) open_[handle] = file;
  return r;
}

IoResult UndoKeeper::WriteAt(int handle, std::int64_t offset, std::span<const std::uint8_t> data, std::size_t& put) {
  // A refused write reports no bytes put.
  put = 0;
  if (const IoResult r = KeepOpen(handle); r != kOk) return r;
  return Below().WriteAt(handle, offset, data, put);
}

IoResult UndoKeeper::Truncate(int handle, std::int64_t bytes) {
  if (const IoResult r = KeepOpen(handle); r != kOk) return r;
  return Below().Truncate(handle, bytes);
}

IoResult UndoKeeper::Close(int handle) {
  // A later opening for reading may get the same handle number, and it would not overwrite the
  // entry.
  open_.erase(handle);
  return Below().Close(handle);
}

IoResult UndoKeeper::Delete(std::string_view name) {
  int file = kUnknownFile;
  if (const IoResult r = KeepName(name, file); r != kOk) return r;
  return Below().Delete(name);
}

IoResult UndoKeeper::Rename(std::string_view from, std::string_view to) {
  const FileTable::Move m = table_.TrackMove(from, to);
  // TrackMove looks at to only after from succeeded, so this one test covers both.
  if (m.to == kUnknownFile) return m.error;
  if (const IoResult r = KeepBoth(m.from, m.to); r != kOk) return r;
  return Below().Rename(from, to);
}

IoResult UndoKeeper::ReplaceByRename(std::string_view temp, std::string_view file) {
  const FileTable::Replacing replacing = table_.TrackReplacement(*this, file, temp, true);
  if (replacing.where.error != kOk) return replacing.where.error;
  if (const IoResult r = KeepBoth(replacing.temp, replacing.file); r != kOk) return r;
  return Below().ReplaceByRename(temp, file);
}

IoResult UndoKeeper::WillChange(std::string_view name) {
  int file = kUnknownFile;
  if (const IoResult r = KeepName(name, file); r != kOk) return r;
  return Below().WillChange(name);
}

IoResult UndoKeeper::Finish(int exit_code) {
  if (!undo_.IsOpen()) return kOk;
  const IoResult r = undo_.Close(dos_, exit_code);
  // A problem noted by Keep stands, as it tells why the run stopped.
  if (r != kOk && problem_.empty())
    problem_ = "the undo file " + undo_.Path() + " could not take its closing checksums: " + std::to_string(r);
  return r;
}

}  // namespace korvex::changes
