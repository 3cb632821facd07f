/*
 * Passes file operations on to the host files and lets the countdowns that a test has armed strike
 * on the way. A counted operation runs inside Counted, which asks Faulted first and calls the host
 * only when no fault is due, so a faulted operation leaves the files as they were; Close alone
 * calls the host either way. The countdowns are shared, so k runs across names, paths and handles
 * alike. Const methods, lock files, Describe and WillChange go straight to the host and do not
 * move k. The disk-fill countdown stands apart: WriteAt alone moves it.
 */
#include "dos/fault_shim.h"

#include <csignal>

#include "dos/host_files.h"

namespace korvex::dos {

// Each countdown stops at 0, which means unarmed, so it strikes once. After InjectFault(3, e) two
// calls return false (3 to 2, 2 to 1) and the third returns true with e. Until then error is left
// as the caller set it.
bool FaultShim::Faulted(IoResult& error) {
  // Cleared at every counted operation, so read errors that come due at an operation other than a
  // read lapse there and do not reach a later read.
  read_errors_now_ = 0;
  if (read_error_countdown_ > 0 && --read_error_countdown_ == 0) read_errors_now_ = read_error_tries_;
  // The signal comes before the fault is looked at: when both are due at one operation, the
  // handler runs first and the operation then fails. A signal that ends the process leaves the
  // host call unmade.
  if (signal_countdown_ > 0 && --signal_countdown_ == 0) raise(signal_);
  if (fault_countdown_ > 0 && --fault_countdown_ == 0) {
    error = fault_error_;
    return true;
  }
  return false;
}

// The out-values are set as the host sets them before anything can fail,
// so that a faulted operation leaves them as a failed one does.

IoResult FaultShim::OpenExisting(std::string_view name, bool writable, int& handle) {
  handle = -1;
  return Counted([&] { return host_.OpenExisting(name, writable, handle); });
}

IoResult FaultShim::Create(std::string_view name, int& handle) {
  handle = -1;
  // A fault due here comes before the host truncates, so an existing file keeps its content.
  return Counted([&] { return host_.Create(name, handle); });
}

IoResult FaultShim::CreateNew(std::string_view name, int& handle) {
  handle = -1;
  return Counted([&] { return host_.CreateNew(name, handle); });
}

IoResult FaultShim::ReadAt(int handle, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got) {
  got = 0;
  // read_errors_now_ must be read inside the lambda, which runs after Faulted has set it for this
  // operation.
  return Counted([&] { return host_.ReadAtFailing(handle, offset, out, got, read_errors_now_); });
}

IoResult FaultShim::WriteAt(int handle, std::int64_t offset, std::span<const std::uint8_t> data, std::size_t& put) {
  put = 0;
  return Counted([&] {
    // Counts only writes to a real handle that no fault has stopped. After FillDiskAt(2) the first
    // write reaches the host; the second and later ones return kOk with put still 0, until
    // FillDiskAt is called again. A negative handle still goes to the host for its error.
    if (handle >= 0 && full_countdown_ > 0 && --full_countdown_ == 0) disk_full_ = true;
    if (handle >= 0 && disk_full_) return kOk;  // nothing more fits
    return host_.WriteAt(handle, offset, data, put);
  });
}

IoResult FaultShim::SizeOf(int handle, std::int64_t& bytes) {
  bytes = 0;
  return Counted([&] { return host_.SizeOf(handle, bytes); });
}

IoResult FaultShim::SizeOfName(std::string_view name, bool& exists, std::int64_t& bytes) const {
  return host_.SizeOfName(name, exists, bytes);
}

IoResult FaultShim::Close(int handle) {
  // The handle is given back even when a fault is the result.
  IoResult e = kOk;
  // Faulted is called directly, not through Counted, which would skip the host's close and leave
  // the descriptor open.
  const bool faulted = Faulted(e);
  const IoResult closed = host_.Close(handle);
  // A negative handle gets the host's own error, though the operation has still been counted.
  return faulted && handle >= 0 ? e : closed;
}

IoResult FaultShim::Flush(int handle) {
  return Counted([&] { return host_.Flush(handle); });
}

IoResult FaultShim::Truncate(int handle, std::int64_t bytes) {
  return Counted([&] { return host_.Truncate(handle, bytes); });
}

IoResult FaultShim::Delete(std::string_view name) {
  return Counted([&] { return host_.Delete(name); });
}

IoResult FaultShim::Rename(std::string_view from, std::string_view to) {
  return Counted([&] { return host_.Rename(from, to); });
}

IoResult FaultShim::CreateBeside(std::string_view file, std::string_view temp, int& handle) {
  handle = -1;
  // One operation, although the host may remove a leftover file and create a new one within it; a
  // fault comes before both.
  return Counted([&] { return host_.CreateBeside(file, temp, handle); });
}

IoResult FaultShim::ReplaceByRename(std::string_view temp, std::string_view file) {
  // A fault here leaves the old file and the temporary one both in place. With CreateBeside, one
  // WriteAt, Flush, ReplaceByRename and FlushDirectory as the only counted calls, InjectFault(4,
  // e) strikes this step.
  return Counted([&] { return host_.ReplaceByRename(temp, file); });
}

IoResult FaultShim::FlushDirectory(std::string_view file) {
  return Counted([&] { return host_.FlushDirectory(file); });
}

Replacement FaultShim::ReplacementOf(std::string_view file, std::string_view temp) const {
  return host_.ReplacementOf(file, temp);
}

IoResult FaultShim::SetAttributes(std::string_view name, std::uint8_t attributes) {
  return Counted([&] { return host_.SetAttributes(name, attributes); });
}

IoResult FaultShim::OpenPath(const std::string& path, bool writable, int& handle) {
  handle = -1;
  return Counted([&] { return host_.OpenPath(path, writable, handle); });
}

IoResult FaultShim::CreateNewPath(const std::string& path, int& handle) {
  handle = -1;
  return Counted([&] { return host_.CreateNewPath(path, handle); });
}

// Counted, unlike SizeOfName, so each call uses up one step of k.
IoResult FaultShim::StatPath(const std::string& path, bool& exists, std::int64_t& bytes) {
  exists = false;
  bytes = 0;
  return Counted([&] { return host_.StatPath(path, exists, bytes); });
}

bool FaultShim::PrivateFile(int handle) const { return host_.PrivateFile(handle); }

IoResult FaultShim::CheckWritable(const std::string& path) {
  return Counted([&] { return host_.CheckWritable(path); });
}

IoResult FaultShim::DeletePath(const std::string& path) {
  return Counted([&] { return host_.DeletePath(path); });
}

IoResult FaultShim::CreateBesidePath(const std::string& path, std::string& temp, std::string& target, int& handle) {
  handle = -1;
  return Counted([&] { return host_.CreateBesidePath(path, temp, target, handle); });
}

IoResult FaultShim::RenamePath(const std::string& from, const std::string& to) {
  return Counted([&] { return host_.RenamePath(from, to); });
}

IoResult FaultShim::FlushDirectoryOf(const std::string& path) {
  return Counted([&] { return host_.FlushDirectoryOf(path); });
}

std::string FaultShim::AbsolutePath(const std::string& path) const { return host_.AbsolutePath(path); }

IoResult FaultShim::LockOpenFile(int handle) { return host_.LockOpenFile(handle); }

bool FaultShim::SameFile(std::string_view name, int handle) const { return host_.SameFile(name, handle); }

bool FaultShim::ReadHead(int handle, std::span<std::uint8_t> out, std::size_t& got) const {
  return host_.ReadHead(handle, out, got);
}

void FaultShim::CloseLockFile(int handle) { host_.CloseLockFile(handle); }

void FaultShim::Describe(int handle, const changes::FileLayout* layout) { host_.Describe(handle, layout); }

// An injected fault cannot make this fail, and calling it does not shift which operation is the
// k-th.
IoResult FaultShim::WillChange(std::string_view name) { return host_.WillChange(name); }

// The host's figure even after FillDiskAt has struck; the filled disk shows in WriteAt alone.
std::optional<std::uint64_t> FaultShim::FreeSpace(char drive) const { return host_.FreeSpace(drive); }

}  // namespace korvex::dos
