// The holding of lock files. This run holds at most one at a time: its
// descriptor stays open, with an open-file-description write lock
// (F_OFD_SETLK) on the whole file, until the release. Such a lock belongs to
// the open file itself: closing other descriptors of the file does not drop
// it, and it vanishes with the process however that ends. These calls are
// outside the fault seam, apart from the delete of the release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dos/files.h"
#include "dos/io_result.h"

namespace korvex::dos {

class Drives;
class RunFlags;

class LockHolding {
 public:
  // Names are found on drives and the lock file's operations made on files
  // (the host files: none of them is counted by a shim); whether a data
  // file has been changed, which decides what a termination signal does,
  // is read from flags.
  LockHolding(const Drives& drives, Files& files, const RunFlags& flags)
      : drives_(drives), files_(files), flags_(flags) {}
  // Closes a lock file still held, without deleting it.
  ~LockHolding();
  LockHolding(const LockHolding&) = delete;
  LockHolding& operator=(const LockHolding&) = delete;

  // Takes that lock on the file open read-write on handle (Files::LockOpenFile).
  IoResult LockOpenFile(int handle) { return files_.LockOpenFile(handle); }
  // True when name refers to the very file open on handle.
  bool SameFile(std::string_view name, int handle) const { return files_.SameFile(name, handle); }
  // From now on handle, open and locked on the file name, is the lock file
  // this run holds.
  void HoldLockFile(std::string_view name, int handle);
  bool HoldsLockFile(std::string_view name) const;
  // The DOS name of the lock file held; empty when none is.
  const std::string& HeldLockName() const { return held_name_; }
  // The name and the first bytes of the held lock file, for the check that
  // it is still the one this run made: true when its name still refers to
  // the file held, with its first bytes (up to out's size) in out. Outside
  // the fault seam; false when no lock file is held.
  bool HeldLockFileNamed(std::span<std::uint8_t> out, std::size_t& got) const;
  // Lets go of the held lock file without deleting it or whatever took its
  // name: the run no longer holds a lock.
  void AbandonLockFile();
  // Gives the held lock file back: deletes it through files while its name
  // still refers to it (not a file that replaced it), then closes the
  // descriptor, so that no other run can lock the old file and take it for
  // the lock file of that name. The result of the delete; kFileNotFound
  // when the file is not there.
  IoResult ReleaseLockFile(Files& files);
  // A termination signal gives this holder's lock file back unless a data
  // file has been changed (ReleaseLockAtSignal). One holder serves signals.
  void ServeSignals();

 private:
  const Drives& drives_;
  Files& files_;
  const RunFlags& flags_;
  int held_handle_ = -1;
  std::string held_name_;
};

}  // namespace korvex::dos
