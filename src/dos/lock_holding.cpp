// The lock file a run holds: the open-file-description lock on it, its
// release, and the copy of its state that a termination signal acts on.
#include "dos/lock_holding.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "dos/at_signal.h"
#include "dos/drives.h"
#include "dos/files.h"
#include "dos/run_flags.h"

namespace korvex::dos {

namespace {

// What a signal handler may read: plain values, written before held is set
// and after it is cleared. This file-level state exists because a signal
// handler can reach nothing else.
struct SignalLock {
  volatile sig_atomic_t held = 0;
  // The run's data-changed flag (RunFlags), set before held.
  const volatile sig_atomic_t* changed = nullptr;
  volatile sig_atomic_t fd = -1;
  char path[4096] = {};
};
SignalLock g_signal;
const LockHolding* g_serving = nullptr;

bool SameInode(int handle, const char* path) {
  struct stat open_file {};
  struct stat named {};
  return fstat(handle, &open_file) == 0 && lstat(path, &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

void ClearSignalLock() {
  g_signal.held = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace

LockHolding::~LockHolding() {
  if (g_serving == this) {
    ClearSignalLock();
    g_serving = nullptr;
  }
  if (held_handle_ >= 0) files_.CloseLockFile(held_handle_);
}

void LockHolding::HoldLockFile(std::string_view name, int handle) {
  if (held_handle_ >= 0) throw std::logic_error("a second lock file while one is held");
  held_handle_ = handle;
  held_name_ = name;
  if (g_serving == this) ServeSignals();
}

bool LockHolding::HoldsLockFile(std::string_view name) const { return held_handle_ >= 0 && held_name_ == name; }

bool LockHolding::HeldLockFileNamed(std::span<std::uint8_t> out, std::size_t& got) const {
  got = 0;
  return held_handle_ >= 0 && files_.SameFile(held_name_, held_handle_) && files_.ReadHead(held_handle_, out, got);
}

void LockHolding::AbandonLockFile() {
  if (held_handle_ < 0) return;
  if (g_serving == this) ClearSignalLock();
  files_.CloseLockFile(held_handle_);
  held_handle_ = -1;
  held_name_.clear();
}

IoResult LockHolding::ReleaseLockFile(Files& files) {
  if (held_handle_ < 0) return kInvalidHandle;
  if (g_serving == this) ClearSignalLock();
  const IoResult r = files_.SameFile(held_name_, held_handle_) ? files.Delete(held_name_) : kFileNotFound;
  files_.CloseLockFile(held_handle_);
  held_handle_ = -1;
  held_name_.clear();
  return r;
}

void LockHolding::ServeSignals() {
  if (g_serving != nullptr && g_serving != this) ClearSignalLock();
  g_serving = this;
  ClearSignalLock();
  g_signal.changed = flags_.DataChangedFlag();
  if (held_handle_ < 0) return;
  const std::string path = drives_.HostPath(held_name_);
  if (path.empty() || path.size() >= sizeof g_signal.path) return;  // then a signal leaves the file
  std::memcpy(g_signal.path, path.c_str(), path.size() + 1);
  g_signal.fd = held_handle_;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_signal.held = 1;
}

void ReleaseLockAtSignal() {
  if (!g_signal.held || *g_signal.changed != 0) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (SameInode(g_signal.fd, g_signal.path)) unlink(g_signal.path);
}

}  // namespace korvex::dos
