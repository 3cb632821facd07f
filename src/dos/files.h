// The file interface: every operation the program makes on files, by DOS
// name, by host path and by handle, with DOS error numbers. HostFiles
// (dos/host_files.h) is the one implementation that talks to the system;
// a shim implements the same interface over another implementation and
// changes what passes through it (the fault shim of dos/fault_shim.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dos/io_result.h"

namespace korvex::changes {
// How a file's records are laid out: a type of the record of changes,
// which this layer passes on and never reads.
struct FileLayout;
}  // namespace korvex::changes

namespace korvex::dos {

// Where CreateBeside makes temp beside file, and the file that
// ReplaceByRename replaces: host paths, or an error.
struct Replacement {
  IoResult error = kOk;
  std::string temp;    // the temporary file's path
  std::string target;  // the path of the file it replaces
};

class Files {
 public:
  virtual ~Files() = default;

  // Files by handle. A handle is a host file descriptor; -1 is none.
  virtual IoResult OpenExisting(std::string_view name, bool writable, int& handle) = 0;
  virtual IoResult Create(std::string_view name, int& handle) = 0;     // creates or truncates
  virtual IoResult CreateNew(std::string_view name, int& handle) = 0;  // fails when the file exists
  // A system read that fails with EIO is tried twice more before the read
  // fails (a disk or network error may pass); an end of file is no error.
  virtual IoResult ReadAt(int handle, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got) = 0;
  virtual IoResult WriteAt(int handle, std::int64_t offset, std::span<const std::uint8_t> data, std::size_t& put) = 0;
  virtual IoResult SizeOf(int handle, std::int64_t& bytes) = 0;
  // The size of the file name, links followed, without opening it; exists
  // tells whether there is one. A look that changes nothing, and no
  // operation that a shim counts.
  virtual IoResult SizeOfName(std::string_view name, bool& exists, std::int64_t& bytes) const = 0;
  // The handle is given back even when the close reports a failure.
  virtual IoResult Close(int handle) = 0;
  // Makes what was written through handle durable (fsync).
  virtual IoResult Flush(int handle) = 0;
  // Cuts or extends the file of handle to bytes.
  virtual IoResult Truncate(int handle, std::int64_t bytes) = 0;
  virtual IoResult Delete(std::string_view name) = 0;
  // DOS renames only within one drive and never over an existing file.
  virtual IoResult Rename(std::string_view from, std::string_view to) = 0;

  // Replacing a file in one step, so that a crash leaves either the old or the
  // new content: the new content is written into a temporary file beside the
  // file it replaces, flushed, renamed over it, and the directory is flushed.
  // "Beside" is the directory that holds file, or, when file is a symbolic
  // link, the directory of the file that the link finally points to, so that
  // the link still works afterwards. Of the temporary file's name only the
  // last part counts; it is found there case-insensitively as every name is.
  virtual IoResult CreateBeside(std::string_view file, std::string_view temp, int& handle) = 0;
  // Renames the temporary file beside file over file in one step; the entry
  // keeps file's own name, whatever its case.
  virtual IoResult ReplaceByRename(std::string_view temp, std::string_view file) = 0;
  // Makes the renames in the directory beside file durable (fsync).
  virtual IoResult FlushDirectory(std::string_view file) = 0;
  // Where a replacement of file by temp is made; a look, not counted.
  virtual Replacement ReplacementOf(std::string_view file, std::string_view temp) const = 0;
  // File attributes do not exist on Linux file systems; nothing is changed.
  virtual IoResult SetAttributes(std::string_view name, std::uint8_t attributes) = 0;

  // Files by host path, outside the drive letters: the program's own files,
  // such as the undo file and the report, and what an undo puts back.
  virtual IoResult OpenPath(const std::string& path, bool writable, int& handle) = 0;
  virtual IoResult CreateNewPath(const std::string& path, int& handle) = 0;  // 80 when it exists
  // Whether path names a file (links followed), and its size; 0 also when
  // it does not exist.
  virtual IoResult StatPath(const std::string& path, bool& exists, std::int64_t& bytes) = 0;
  // True when the file open on handle belongs to the running user or to
  // root and no other user may write it: a file of this user's own. A look,
  // not counted.
  virtual bool PrivateFile(int handle) const = 0;
  // 0 when this process may write to the existing file path.
  virtual IoResult CheckWritable(const std::string& path) = 0;
  virtual IoResult DeletePath(const std::string& path) = 0;
  // A new empty file in the directory of the file that path finally names
  // (links followed), with that file's permissions, to replace it in one
  // step: the temporary file's path in temp, the file it replaces in target.
  virtual IoResult CreateBesidePath(const std::string& path, std::string& temp, std::string& target, int& handle) = 0;
  // Renames from over to in one step.
  virtual IoResult RenamePath(const std::string& from, const std::string& to) = 0;
  // Makes the entries of the directory that holds path durable (fsync).
  virtual IoResult FlushDirectoryOf(const std::string& path) = 0;
  // path as an absolute path with every link resolved, of the file's
  // directory when the file does not exist; a look, not counted.
  virtual std::string AbsolutePath(const std::string& path) const = 0;

  // Lock files (dos/lock_holding.h); none of these is counted by a shim.
  // Takes an open-file-description write lock (F_OFD_SETLK) on the whole
  // file open read-write on handle; kAccessDenied when another open file
  // holds it, another error when the file system has no such locks.
  virtual IoResult LockOpenFile(int handle) = 0;
  // True when name refers to the very file open on handle.
  virtual bool SameFile(std::string_view name, int handle) const = 0;
  // The first bytes of the file open on handle (up to out's size), read
  // once; false when the read fails.
  virtual bool ReadHead(int handle, std::span<std::uint8_t> out, std::size_t& got) const = 0;
  // Closes the descriptor of a lock file that is given up.
  virtual void CloseLockFile(int handle) = 0;

  // For a shim that records changes: how the records of the file open on
  // handle are laid out, and that a pass which may change the file name is
  // about to begin (a shim keeping files as they were takes its copy then).
  // The host files do nothing with either; neither is counted.
  virtual void Describe(int handle, const changes::FileLayout* layout) = 0;
  virtual IoResult WillChange(std::string_view name) = 0;

  // Free bytes of the drive's directory (0 is the current directory);
  // nothing for an invalid or unmapped drive. A look, not counted.
  virtual std::optional<std::uint64_t> FreeSpace(char drive) const = 0;
};

}  // namespace korvex::dos
