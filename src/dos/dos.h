// The operating-system layer as one object: a facade over its units, so
// that a job holds one Dos by reference. Each unit has its own header:
// drives and DOS names (dos/drives.h), the file interface (dos/files.h)
// with its host implementation (dos/host_files.h) and the fault shim of the
// tests (dos/fault_shim.h), the holding of lock files (dos/lock_holding.h),
// programs (dos/programs.h) and the run's flags (dos/run_flags.h). Here are
// also today's date and who runs the program where. Today's date, the free
// space, an injected I/O fault and a signal raised at a chosen file
// operation (a crash among them) are seams for tests.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/at_signal.h"
#include "dos/drives.h"
#include "dos/fault_shim.h"
#include "dos/files.h"
#include "dos/forwarding_files.h"
#include "dos/host_files.h"
#include "dos/io_result.h"
#include "dos/lock_holding.h"
#include "dos/programs.h"
#include "dos/run_flags.h"

namespace korvex::changes {
class FileChanges;
}  // namespace korvex::changes

namespace korvex::dos {

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
};

// What tells one workstation from another on Linux, where one machine image
// may be copied to many machines and one host may serve many users, each of
// them running the program at once.
struct Workstation {
  std::string machine;  // /etc/machine-id; empty when there is none
  std::string host;     // the host name
  std::string user;     // the user's login name, or the user id
};

class Dos {
 public:
  using Resolved = dos::Resolved;
  using Replacement = dos::Replacement;
  using Failure = dos::Failure;
  using WaitClock = dos::WaitClock;

  // Every drive letter names current_dir, which is also where names without
  // a drive are found.
  explicit Dos(std::string current_dir = ".")
      : drives_(std::move(current_dir), flags_),
        host_(drives_, flags_),
        system_(host_),
        locks_(drives_, host_, flags_),
        programs_(drives_) {}
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // The units.
  Drives& drives() { return drives_; }
  const Drives& drives() const { return drives_; }
  // The files every operation goes to: the host files, or the fault shim
  // over them once a test has armed a fault.
  Files& files() { return *files_; }
  const Files& files() const { return *files_; }
  HostFiles& host() { return host_; }
  // The same files as one object that stays where it is when the fault shim
  // is put over the host files: what a stack of shims is built over.
  Files& SystemFiles() { return system_; }
  // The files a record file works through: the record of changes, when the
  // run keeps one, over the system files; otherwise the system files.
  Files& RecordFiles() { return record_files_ != nullptr ? *record_files_ : *files_; }
  LockHolding& locks() { return locks_; }
  const LockHolding& locks() const { return locks_; }
  Programs& programs() { return programs_; }
  RunFlags& flags() { return flags_; }
  const RunFlags& flags() const { return flags_; }

  // Drives and DOS names (dos/drives.h).
  bool MapDrive(char letter, std::string dir) { return drives_.MapDrive(letter, std::move(dir)); }
  const std::string& DriveDirectory(char letter) const { return drives_.DriveDirectory(letter); }
  const std::string& CurrentDirectory() const { return drives_.CurrentDirectory(); }
  IoResult ListDrive(char letter, std::vector<std::string>& names) const { return drives_.ListDrive(letter, names); }
  Resolved Resolve(std::string_view name) const { return drives_.Resolve(name); }
  std::string HostPath(std::string_view name) const { return drives_.HostPath(name); }

  // The files (dos/files.h).
  IoResult OpenExisting(std::string_view name, bool writable, int& handle) {
    return files_->OpenExisting(name, writable, handle);
  }
  IoResult Create(std::string_view name, int& handle) { return files_->Create(name, handle); }
  IoResult CreateNew(std::string_view name, int& handle) { return files_->CreateNew(name, handle); }
  IoResult ReadAt(int handle, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got) {
    return files_->ReadAt(handle, offset, out, got);
  }
  IoResult WriteAt(int handle, std::int64_t offset, std::span<const std::uint8_t> data, std::size_t& put) {
    return files_->WriteAt(handle, offset, data, put);
  }
  IoResult SizeOf(int handle, std::int64_t& bytes) { return files_->SizeOf(handle, bytes); }
  IoResult SizeOfName(std::string_view name, bool& exists, std::int64_t& bytes) const {
    return files_->SizeOfName(name, exists, bytes);
  }
  IoResult Close(int handle) { return files_->Close(handle); }
  IoResult Flush(int handle) { return files_->Flush(handle); }
  IoResult Truncate(int handle, std::int64_t bytes) { return files_->Truncate(handle, bytes); }
  IoResult Delete(std::string_view name) { return files_->Delete(name); }
  IoResult Rename(std::string_view from, std::string_view to) { return files_->Rename(from, to); }
  IoResult CreateBeside(std::string_view file, std::string_view temp, int& handle) {
    return files_->CreateBeside(file, temp, handle);
  }
  IoResult ReplaceByRename(std::string_view temp, std::string_view file) { return files_->ReplaceByRename(temp, file); }
  IoResult FlushDirectory(std::string_view file) { return files_->FlushDirectory(file); }
  Replacement ReplacementOf(std::string_view file, std::string_view temp) const {
    return files_->ReplacementOf(file, temp);
  }
  IoResult SetAttributes(std::string_view name, std::uint8_t attributes) {
    return files_->SetAttributes(name, attributes);
  }
  IoResult OpenPath(const std::string& path, bool writable, int& handle) {
    return files_->OpenPath(path, writable, handle);
  }
  IoResult CreateNewPath(const std::string& path, int& handle) { return files_->CreateNewPath(path, handle); }
  IoResult StatPath(const std::string& path, bool& exists, std::int64_t& bytes) {
    return files_->StatPath(path, exists, bytes);
  }
  bool PrivateFile(int handle) const { return files_->PrivateFile(handle); }
  IoResult CheckWritable(const std::string& path) { return files_->CheckWritable(path); }
  IoResult DeletePath(const std::string& path) { return files_->DeletePath(path); }
  IoResult CreateBesidePath(const std::string& path, std::string& temp, std::string& target, int& handle) {
    return files_->CreateBesidePath(path, temp, target, handle);
  }
  IoResult RenamePath(const std::string& from, const std::string& to) { return files_->RenamePath(from, to); }
  IoResult FlushDirectoryOf(const std::string& path) { return files_->FlushDirectoryOf(path); }
  std::string AbsolutePath(const std::string& path) const { return files_->AbsolutePath(path); }
  std::optional<std::uint64_t> FreeSpace(char drive = 0) const { return files_->FreeSpace(drive); }
  std::uint8_t FileMode() const { return host_.FileMode(); }
  void SetFileMode(std::uint8_t mode) { host_.SetFileMode(mode); }

  // The holding of lock files (dos/lock_holding.h).
  IoResult LockOpenFile(int handle) { return locks_.LockOpenFile(handle); }
  bool SameFile(std::string_view name, int handle) const { return locks_.SameFile(name, handle); }
  void HoldLockFile(std::string_view name, int handle) { locks_.HoldLockFile(name, handle); }
  bool HoldsLockFile(std::string_view name) const { return locks_.HoldsLockFile(name); }
  const std::string& HeldLockName() const { return locks_.HeldLockName(); }
  bool HeldLockFileNamed(std::span<std::uint8_t> out, std::size_t& got) const {
    return locks_.HeldLockFileNamed(out, got);
  }
  void AbandonLockFile() { locks_.AbandonLockFile(); }
  IoResult ReleaseLockFile() { return locks_.ReleaseLockFile(*files_); }
  void ServeSignals() { locks_.ServeSignals(); }

  // The run's flags (dos/run_flags.h).
  void NoteDataChanged() { flags_.NoteDataChanged(); }
  bool DataChanged() const { return flags_.DataChanged(); }
  void NoteFailure(const char* operation, std::string_view name, IoResult error, std::string_view detail = {},
                   IoResult open_error = kOk) {
    flags_.NoteFailure(operation, name, error, detail, open_error);
  }
  const Failure& LastFailure() const { return flags_.LastFailure(); }
  void Notice(const std::string& line) const { flags_.Notice(line); }
  std::vector<std::string> TakeNotices() { return flags_.TakeNotices(); }

  // Programs (dos/programs.h).
  IoResult RunCommand(std::string_view line) { return programs_.RunCommand(line); }
  IoResult Print(std::string_view job, std::string& reason) { return programs_.Print(job, reason); }
  void SetPrinterCommand(std::string command) { programs_.SetPrinterCommand(std::move(command)); }
  const std::string& PrinterCommand() const { return programs_.PrinterCommand(); }

  // The record of every change to a data file (changes/file_changes.h), when a
  // run keeps one, and the top of its stack of shims, which record files
  // then work through. None by default: record files go to the system files.
  changes::FileChanges* Changes() const { return changes_; }
  void SetChanges(changes::FileChanges* changes, Files* files) {
    changes_ = changes;
    record_files_ = changes != nullptr ? files : nullptr;
  }

  Date Today() const;
  // Who runs the program where: the machine's identity, its host name and
  // the user's name.
  Workstation ThisWorkstation() const;

  // Seams for tests (see the units for each).
  void SetProgramsAllowed(bool allowed) { programs_.SetProgramsAllowed(allowed); }
  void SetToday(std::optional<Date> date) { today_ = date; }
  void SetFreeSpace(std::optional<std::uint64_t> bytes) { host_.SetFreeSpace(bytes); }
  void SetWaitClock(WaitClock clock) { programs_.SetWaitClock(std::move(clock)); }
  // The faults of the fault shim (dos/fault_shim.h); the first of them puts
  // the shim over the host files.
  void InjectFault(int k, IoResult error) { Faults().InjectFault(k, error); }
  bool FaultArmed() const { return faults_ && faults_->FaultArmed(); }
  void InjectReadErrors(int k, int tries) { Faults().InjectReadErrors(k, tries); }
  bool ReadErrorsArmed() const { return faults_ && faults_->ReadErrorsArmed(); }
  // Tests run the program in a child process for the signals that end it.
  void SignalAt(int k, int sig) { Faults().SignalAt(k, sig); }
  bool SignalArmed() const { return faults_ && faults_->SignalArmed(); }
  void FillDiskAt(int k) { Faults().FillDiskAt(k); }
  bool DiskFillArmed() const { return faults_ && faults_->DiskFillArmed(); }
  // The k-th file operation from now (1 is the next) is not made: the process
  // is killed (SIGKILL) just before it, as a crash or a power cut would end
  // it. Tests run the program in a child process for this.
  void CrashAt(int k) { SignalAt(k, SIGKILL); }

 private:
  FaultShim& Faults() {
    if (!faults_) {
      faults_ = std::make_unique<FaultShim>(host_);
      files_ = faults_.get();
      system_.SetBelow(*faults_);
    }
    return *faults_;
  }

  // Declared in the order they are made: the flags first, the lock holder
  // (which a signal handler may read) after the units it reads.
  RunFlags flags_;
  Drives drives_;
  HostFiles host_;
  std::unique_ptr<FaultShim> faults_;
  Files* files_ = &host_;
  ForwardingFiles system_;
  Files* record_files_ = nullptr;
  LockHolding locks_;
  Programs programs_;
  changes::FileChanges* changes_ = nullptr;
  std::optional<Date> today_;
};

}  // namespace korvex::dos
