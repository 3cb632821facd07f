// The host files: files by DOS name and by host path, by handle, with DOS
// error numbers. Each operation walks host paths through trusted links only
// (dos/trusted_path.h), creates exclusively where a name must be new, and
// gives a file that replaces another that file's owner, group and mode.
// The faults that tests inject wrap this implementation (dos/fault_shim.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dos/files.h"
#include "dos/io_result.h"

namespace korvex::dos {

class Drives;
class RunFlags;

// The access and sharing mode of record files: 2 is read/write with
// compatibility sharing, 42h read/write deny-none. Linux has no DOS sharing
// modes; the value is kept so the program's switch is visible.
inline constexpr std::uint8_t kModeReadWrite = 0x02;
inline constexpr std::uint8_t kModeShared = 0x42;

class HostFiles final : public Files {
 public:
  // Names are found on drives; what a run must hear of (a link not
  // followed, an owner not kept) is noticed in flags.
  HostFiles(const Drives& drives, const RunFlags& flags) : drives_(drives), flags_(flags) {}

  IoResult OpenExisting(std::string_view name, bool writable, int& handle) override;
  IoResult Create(std::string_view name, int& handle) override;
  IoResult CreateNew(std::string_view name, int& handle) override;
  IoResult ReadAt(int handle, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got) override;
  // ReadAt, with the first failing_tries system reads failing with EIO as
  // on a failing disk (the fault shim's read errors).
  IoResult ReadAtFailing(int handle, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got,
                         int failing_tries);
  IoResult WriteAt(int handle, std::int64_t offset, std::span<const std::uint8_t> data, std::size_t& put) override;
  IoResult SizeOf(int handle, std::int64_t& bytes) override;
  IoResult SizeOfName(std::string_view name, bool& exists, std::int64_t& bytes) const override;
  IoResult Close(int handle) override;
  IoResult Flush(int handle) override;
  IoResult Truncate(int handle, std::int64_t bytes) override;
  IoResult Delete(std::string_view name) override;
  IoResult Rename(std::string_view from, std::string_view to) override;
  IoResult CreateBeside(std::string_view file, std::string_view temp, int& handle) override;
  IoResult ReplaceByRename(std::string_view temp, std::string_view file) override;
  IoResult FlushDirectory(std::string_view file) override;
  Replacement ReplacementOf(std::string_view file, std::string_view temp) const override;
  IoResult SetAttributes(std::string_view name, std::uint8_t attributes) override;
  // Files by host path (dos/paths.cpp).
  IoResult OpenPath(const std::string& path, bool writable, int& handle) override;
  IoResult CreateNewPath(const std::string& path, int& handle) override;
  IoResult StatPath(const std::string& path, bool& exists, std::int64_t& bytes) override;
  bool PrivateFile(int handle) const override;
  IoResult CheckWritable(const std::string& path) override;
  IoResult DeletePath(const std::string& path) override;
  IoResult CreateBesidePath(const std::string& path, std::string& temp, std::string& target, int& handle) override;
  IoResult RenamePath(const std::string& from, const std::string& to) override;
  IoResult FlushDirectoryOf(const std::string& path) override;
  std::string AbsolutePath(const std::string& path) const override;
  IoResult LockOpenFile(int handle) override;
  bool SameFile(std::string_view name, int handle) const override;
  bool ReadHead(int handle, std::span<std::uint8_t> out, std::size_t& got) const override;
  void CloseLockFile(int handle) override;
  void Describe(int handle, const changes::FileLayout* layout) override;
  IoResult WillChange(std::string_view name) override;
  // With SetFreeSpace, the bytes it set.
  std::optional<std::uint64_t> FreeSpace(char drive) const override;

  std::uint8_t FileMode() const { return file_mode_; }
  void SetFileMode(std::uint8_t mode) { file_mode_ = mode; }

  // A seam for tests: the free space every drive has.
  void SetFreeSpace(std::optional<std::uint64_t> bytes) { free_space_ = bytes; }

 private:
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
};

}  // namespace korvex::dos
