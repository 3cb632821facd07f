// The undo keeper: a shim that puts each data file's whole content into the
// undo file (dos/undo_file.h) before the run first changes it, and, at the
// end of the run, the checksums of every kept file as the run left it. A
// file the undo file could not take is not changed: the operation fails,
// and the run is told to stop (RunFlags::NoteMustStop).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "changes/file_table.h"
#include "dos/forwarding_files.h"
#include "dos/undo_file.h"

namespace korvex::changes {

class UndoKeeper final : public dos::ForwardingFiles {
 public:
  // The undo file at path (absolute), written through dos.
  UndoKeeper(FileTable& table, dos::Files& below, dos::Dos& dos, std::string path)
      : ForwardingFiles(below), table_(table), dos_(dos), path_(std::move(path)) {}

  // Creates the undo file; 80 when it exists. Before the job starts.
  IoResult Start() { return undo_.Create(dos_, path_); }
  const std::string& Path() const { return undo_.Path(); }
  void SetHead(const dos::UndoHead& head) { undo_.SetHead(head); }
  // The end of the run: the undo file gets the state each file was left in.
  IoResult Finish(int exit_code);
  // What went wrong with the undo file, for the line after the run.
  const std::string& Problem() const { return problem_; }

  IoResult OpenExisting(std::string_view name, bool writable, int& handle) override;
  IoResult Create(std::string_view name, int& handle) override;
  IoResult CreateBeside(std::string_view file, std::string_view temp, int& handle) override;
  IoResult WriteAt(int handle, std::int64_t offset, std::span<const std::uint8_t> data, std::size_t& put) override;
  IoResult Truncate(int handle, std::int64_t bytes) override;
  IoResult Close(int handle) override;
  IoResult Delete(std::string_view name) override;
  IoResult Rename(std::string_view from, std::string_view to) override;
  IoResult ReplaceByRename(std::string_view temp, std::string_view file) override;
  IoResult WillChange(std::string_view name) override;

 private:
  // The file as it is now into the undo file, once.
  IoResult Keep(int file);
  // Both files of a rename, kept.
  IoResult KeepBoth(int from, int to);
  // The file name resolves to, kept; kUnknownFile with error when it cannot be.
  IoResult KeepName(std::string_view name, int& file);
  // Keeps the file open on handle, when it was opened for writing.
  IoResult KeepOpen(int handle);

  FileTable& table_;
  dos::Dos& dos_;
  std::string path_;
  dos::UndoWriter undo_;
  std::string problem_;
  std::map<int, int> open_;  // the file of each handle open for writing
};

}  // namespace korvex::changes
