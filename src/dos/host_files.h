// The host files: files by DOS name and by host path, by handle, with DOS
// error numbers. Each operation walks host paths through trusted links only
// (dos/trusted_path.h), creates exclusively where a name must be new, and
// gives a file that replaces another that file's owner, group and mode.
// An injected I/O fault and a signal raised at a chosen file operation (a
// crash among them) are seams for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dos/io_result.h"

namespace korvex::dos {

class Drives;
class RunFlags;

// Where CreateBeside makes temp beside file, and the file that
// ReplaceByRename replaces: host paths, or an error.
struct Replacement {
  IoResult error = kOk;
  std::string temp;    // the temporary file's path
  std::string target;  // the path of the file it replaces
};

// The access and sharing mode of record files: 2 is read/write with
// compatibility sharing, 42h read/write deny-none. Linux has no DOS sharing
// modes; the value is kept so the program's switch is visible.
inline constexpr std::uint8_t kModeReadWrite = 0x02;
inline constexpr std::uint8_t kModeShared = 0x42;

class HostFiles {
 public:
  // Names are found on drives; what a run must hear of (a link not
  // followed, an owner not kept) is noticed in flags.
  HostFiles(const Drives& drives, const RunFlags& flags) : drives_(drives), flags_(flags) {}

  // Files by handle. A handle is a host file descriptor; -1 is none.
  IoResult OpenExisting(std::string_view name, bool writable, int& handle);
  IoResult Create(std::string_view name, int& handle);     // creates or truncates
  IoResult CreateNew(std::string_view name, int& handle);  // fails when the file exists
  // A system read that fails with EIO is tried twice more before the read
  // fails (a disk or network error may pass); an end of file is no error.
  IoResult ReadAt(int handle, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got);
  IoResult WriteAt(int handle, std::int64_t offset, std::span<const std::uint8_t> data, std::size_t& put);
  IoResult SizeOf(int handle, std::int64_t& bytes);
  // The size of the file name, links followed, without opening it; exists
  // tells whether there is one. A look that changes nothing, outside the
  // fault seam.
  IoResult SizeOfName(std::string_view name, bool& exists, std::int64_t& bytes) const;
  IoResult Close(int handle);
  // Makes what was written through handle durable (fsync).
  IoResult Flush(int handle);
  // Cuts or extends the file of handle to bytes.
  IoResult Truncate(int handle, std::int64_t bytes);
  IoResult Delete(std::string_view name);
  IoResult Rename(std::string_view from, std::string_view to);

  // Replacing a file in one step, so that a crash leaves either the old or the
  // new content: the new content is written into a temporary file beside the
  // file it replaces, flushed, renamed over it, and the directory is flushed.
  // "Beside" is the directory that holds file, or, when file is a symbolic
  // link, the directory of the file that the link finally points to, so that
  // the link still works afterwards. Of the temporary file's name only the
  // last part counts; it is found there case-insensitively as every name is.
  IoResult CreateBeside(std::string_view file, std::string_view temp, int& handle);  // creates or truncates
  // Renames the temporary file beside file over file in one step; the entry
  // keeps file's own name, whatever its case.
  IoResult ReplaceByRename(std::string_view temp, std::string_view file);
  // Makes the renames in the directory beside file durable (fsync).
  IoResult FlushDirectory(std::string_view file);
  Replacement ReplacementOf(std::string_view file, std::string_view temp) const;
  // File attributes do not exist on Linux file systems; nothing is changed.
  IoResult SetAttributes(std::string_view name, std::uint8_t attributes);

  // Files by host path, outside the drive letters (dos/paths.cpp): the
  // program's own files, such as the undo file, and what an undo puts back.
  // Inside the fault seam like every file operation.
  IoResult OpenPath(const std::string& path, bool writable, int& handle);
  IoResult CreateNewPath(const std::string& path, int& handle);  // 80 when it exists
  // Whether path names a file (links followed), and its size; 0 also when
  // it does not exist.
  IoResult StatPath(const std::string& path, bool& exists, std::int64_t& bytes);
  // True when the file open on handle belongs to the running user or to
  // root and no other user may write it: a file of this user's own.
  bool PrivateFile(int handle) const;
  // 0 when this process may write to the existing file path.
  IoResult CheckWritable(const std::string& path);
  IoResult DeletePath(const std::string& path);
  // A new empty file in the directory of the file that path finally names
  // (links followed), with that file's permissions, to replace it in one
  // step: the temporary file's path in temp, the file it replaces in target.
  IoResult CreateBesidePath(const std::string& path, std::string& temp, std::string& target, int& handle);
  // Renames from over to in one step.
  IoResult RenamePath(const std::string& from, const std::string& to);
  // Makes the entries of the directory that holds path durable (fsync).
  IoResult FlushDirectoryOf(const std::string& path);
  // path as an absolute path with every link resolved, of the file's
  // directory when the file does not exist; no file is changed.
  std::string AbsolutePath(const std::string& path) const;

  // Free bytes of the drive's directory (0 is the current directory);
  // nothing for an invalid or unmapped drive.
  std::optional<std::uint64_t> FreeSpace(char drive = 0) const;

  std::uint8_t FileMode() const { return file_mode_; }
  void SetFileMode(std::uint8_t mode) { file_mode_ = mode; }

  // Seams for tests.
  void SetFreeSpace(std::optional<std::uint64_t> bytes) { free_space_ = bytes; }
  // The k-th file operation from now (1 is the next) fails with error.
  void InjectFault(int k, IoResult error) {
    fault_countdown_ = k;
    fault_error_ = error;
  }
  // True while an injected fault has not been met yet: a run that ends with
  // it still armed made fewer than k file operations.
  bool FaultArmed() const { return fault_countdown_ > 0; }
  // The k-th file operation from now (1 is the next), when it is a read,
  // meets EIO from the system at its first tries system reads, as a failing
  // disk would. Unlike InjectFault this acts below the retries of ReadAt:
  // up to two failures are retried away, three make the read fail.
  void InjectReadErrors(int k, int tries) {
    read_error_countdown_ = k;
    read_error_tries_ = tries;
  }
  bool ReadErrorsArmed() const { return read_error_countdown_ > 0; }
  // The k-th file operation from now (1 is the next) first raises signal
  // sig in this process, as if it arrived just then; the operation follows
  // when the signal's handler returns.
  void SignalAt(int k, int sig) {
    signal_countdown_ = k;
    signal_ = sig;
  }
  bool SignalArmed() const { return signal_countdown_ > 0; }
  // The disk fills at the k-th write from now (1 is the next): that write and
  // every one after it write nothing and report no error, as writes to a full
  // disk do (ENOSPC).
  void FillDiskAt(int k) {
    full_countdown_ = k;
    disk_full_ = false;
  }
  bool DiskFillArmed() const { return full_countdown_ > 0; }

 private:
  bool Faulted(IoResult& error);
  // Opens the existing file at a host path; no directory.
  IoResult OpenHost(const std::string& path, bool writable, int& handle) const;
  // Where a replacement of file is made: the directory and the file's own
  // name there, after symbolic links are followed.
  struct Beside {
    IoResult error = kOk;
    std::string dir;
    std::string leaf;
    bool exists = false;
    Ownership ownership;  // of the file there, when it exists
  };
  Beside ResolveBeside(std::string_view file) const;
  // Gives the new file open on fd the owner, group and mode like, as far as
  // this process may, and notices what changed for the file it replaces
  // (named by name and path).
  void KeepOwnerOf(int fd, const Ownership& like, std::string_view name, const std::string& path) const;

  const Drives& drives_;
  const RunFlags& flags_;
  std::uint8_t file_mode_ = kModeReadWrite;
  std::optional<std::uint64_t> free_space_;
  int fault_countdown_ = 0;
  IoResult fault_error_ = kOk;
  int read_error_countdown_ = 0;
  int read_error_tries_ = 0;
  int read_errors_now_ = 0;  // EIO still to come in the operation under way
  int signal_countdown_ = 0;
  int signal_ = 0;
  int full_countdown_ = 0;
  bool disk_full_ = false;
};

}  // namespace korvex::dos
