// The fault shim: the host files with the faults a test asks for. Every
// operation that the shim counts (each one that acts on a file, not the
// looks that change nothing) moves the countdowns on by one: an I/O fault
// at the k-th operation, a signal raised just before it (a crash among
// them), EIO from the system at a read's first tries, and a disk that fills
// at the k-th write. A run has no shim unless a test arms one of them.
#pragma once

#include "dos/files.h"

namespace korvex::dos {

class HostFiles;

class FaultShim final : public Files {
 public:
  explicit FaultShim(HostFiles& host) : host_(host) {}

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

  IoResult OpenExisting(std::string_view name, bool writable, int& handle) override;
  IoResult Create(std::string_view name, int& handle) override;
  IoResult CreateNew(std::string_view name, int& handle) override;
  IoResult ReadAt(int handle, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got) override;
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
  std::optional<std::uint64_t> FreeSpace(char drive) const override;

 private:
  // One counted operation: the countdowns move on, a signal due now is
  // raised, and a fault due now is the result in place of op's.
  template <typename Op>
  IoResult Counted(Op op) {
    IoResult e = kOk;
    if (Faulted(e)) return e;
    return op();
  }
  bool Faulted(IoResult& error);

  HostFiles& host_;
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
