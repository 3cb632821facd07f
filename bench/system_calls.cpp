/*
 * Counts the wrapped C library calls and, while a trace is set, writes down those it can repeat,
 * then plays such a trace back as a bare loop. A wrapper makes the real call, adds to the shared
 * counters and, for the kinds a TracedCall can hold, hands the arguments and outcome to Keep,
 * which does nothing when no trace is set. Replay walks the kept calls in order, translates the
 * program's descriptors into its own and goes through the same wrappers. Stop the trace before
 * replaying it, or the wrappers append to the list being walked. CallsOf works from the trace
 * alone and leaves the counters as they are.
 */
#include "system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>

extern "C" {
// With ld --wrap=open, a reference to open is linked to __wrap_open, and __real_open to the C
// library's own open. The linker matches plain symbol names, so all of these need C linkage, and a
// new pair here needs its symbol in the link options too.
int __real_open(const char* path, int flags, ...);
int __real___open_2(const char* path, int flags);
int __real_close(int fd);
ssize_t __real_pread(int fd, void* buf, size_t n, off_t offset);
ssize_t __real___pread_chk(int fd, void* buf, size_t n, off_t offset, size_t room);
ssize_t __real_pwrite(int fd, const void* buf, size_t n, off_t offset);
int __real_fstat(int fd, struct stat* st);
int __real_fsync(int fd);
int __real_stat(const char* path, struct stat* st);
int __real_lstat(const char* path, struct stat* st);
DIR* __real_opendir(const char* path);
dirent* __real_readdir(DIR* d);
int __real_closedir(DIR* d);
int __real_statvfs(const char* path, struct statvfs* st);
int __real_unlink(const char* path);
int __real_rename(const char* from, const char* to);
int __real_openat(int dir, const char* path, int flags, ...);
int __real___openat_2(int dir, const char* path, int flags);
int __real_fstatat(int dir, const char* path, struct stat* st, int flags);
ssize_t __real_readlinkat(int dir, const char* path, char* buf, size_t n);
ssize_t __real___readlinkat_chk(int dir, const char* path, char* buf, size_t n, size_t room);
int __real_unlinkat(int dir, const char* path, int flags);
int __real_renameat(int from_dir, const char* from, int to_dir, const char* to);
int __real_mkdirat(int dir, const char* path, mode_t mode);
int __real_ftruncate(int fd, off_t size);
int __real_fchown(int fd, uid_t uid, gid_t gid);
int __real_fchmod(int fd, mode_t mode);
int __real_fcntl(int fd, int cmd, ...);
DIR* __real_fdopendir(int fd);
// The same calls through the counting wrappers below, which the bare loop
// pays for as the program does.
int __wrap_open(const char* path, int flags, ...);
int __wrap_close(int fd);
ssize_t __wrap_pread(int fd, void* buf, size_t n, off_t offset);
ssize_t __wrap_pwrite(int fd, const void* buf, size_t n, off_t offset);
int __wrap_fstat(int fd, struct stat* st);
int __wrap_fsync(int fd);
int __wrap_unlink(const char* path);
int __wrap_rename(const char* from, const char* to);
int __wrap_openat(int dir, const char* path, int flags, ...);
int __wrap_fstatat(int dir, const char* path, struct stat* st, int flags);
ssize_t __wrap_readlinkat(int dir, const char* path, char* buf, size_t n);
int __wrap_unlinkat(int dir, const char* path, int flags);
int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to);
int __wrap_ftruncate(int fd, off_t size);
int __wrap_fchown(int fd, uid_t uid, gid_t gid);
int __wrap_fchmod(int fd, mode_t mode);
int __wrap_fcntl(int fd, int cmd, ...);
}

namespace korvex::bench {

namespace {

// Grows from the start of the process and is not reset; the cost of a stretch of work is the
// difference of two snapshots. Replayed calls are added here as well.
SystemCalls calls;
// Borrowed from whoever called StartTrace; it must stay alive until StartTrace is called again
// with nullptr.
Trace* trace = nullptr;

// The commands of fcntl whose argument is a struct flock.
bool IsLockCommand(int cmd) {
  // For these commands the argument is a pointer that may be read; for others, such as F_SETFD, it
  // can be a small integer, and following it as a pointer would crash.
  return cmd == F_GETLK || cmd == F_SETLK || cmd == F_SETLKW || cmd == F_OFD_GETLK || cmd == F_OFD_SETLK ||
         cmd == F_OFD_SETLKW;
}

// Needs a trace to be set, so callers test for one first. The same path used twice is stored
// twice, which keeps the two names of a rename side by side.
std::uint32_t KeepPath(const char* path) {
  trace->paths.emplace_back(path);
  return static_cast<std::uint32_t>(trace->paths.size() - 1);
}

// The defaults stand for "this call has no such argument". Several kinds borrow a slot for
// something else, and Replay must read each slot back the way the wrapper filled it.
void Keep(TracedCall::Kind kind, bool failed, int fd, std::int64_t offset = 0, std::size_t size = 0, int flags = 0,
          int mode = 0, const char* path = nullptr, int dir = AT_FDCWD, int dir2 = AT_FDCWD) {
  if (trace == nullptr) return;
  // The values follow the member order of TracedCall, not the parameter order above. A call
  // without a path gets index 0, which Replay does not look at for those kinds.
  trace->calls.push_back(
      {kind, fd, flags, mode, offset, size, path != nullptr ? KeepPath(path) : 0, failed, dir, dir2});
}

}  // namespace

// Keep stores the old name and the new one is added right after it, so a rename whose path is 4
// finds its target at 5. Nothing may add a path in between. The null test is needed here because
// KeepPath uses the trace without testing it.
void KeepRename(const char* from, const char* to, bool failed) {
  if (trace == nullptr) return;
  Keep(TracedCall::kRename, failed, -1, 0, 0, 0, 0, from);
  KeepPath(to);
}

// Same pairing of paths as KeepRename, with the two directory descriptors in dir and dir2.
void KeepRenameAt(int from_dir, const char* from, int to_dir, const char* to, bool failed) {
  if (trace == nullptr) return;
  Keep(TracedCall::kRenameAt, failed, -1, 0, 0, 0, 0, from, from_dir, to_dir);
  KeepPath(to);
}

// Hands out the live counters, so a caller that wants a "before" value must copy it.
const SystemCalls& Calls() { return calls; }
// Does not empty the trace it is given: calls are appended to what is already there.
void StartTrace(Trace* t) { trace = t; }

// Sorts the kept calls into the same counters the wrappers use. Calls that are counted but not
// kept, such as stat or readdir, do not show up here, so lookup can be lower than in the program's
// own run.
SystemCalls CallsOf(const Trace& t) {
  SystemCalls n;
  for (const TracedCall& c : t.calls) {
    switch (c.kind) {
      case TracedCall::kOpen: ++n.open; break;
      case TracedCall::kClose: ++n.close; break;
      case TracedCall::kPread: ++n.pread; break;
      case TracedCall::kPwrite: ++n.pwrite; break;
      case TracedCall::kFstat: ++n.fstat; break;
      case TracedCall::kFsync: ++n.fsync; break;
      case TracedCall::kOpenAt: ++n.open; break;
      case TracedCall::kFstatAt:
      case TracedCall::kReadlinkAt: ++n.lookup; break;
      case TracedCall::kUnlink:
      case TracedCall::kRename:
      case TracedCall::kUnlinkAt:
      case TracedCall::kRenameAt:
      case TracedCall::kFtruncate:
      case TracedCall::kFchown:
      case TracedCall::kFchmod:
      case TracedCall::kFcntl: ++n.other; break;
    }
  }
  return n;
}

// Goes on to the end after a mismatch and reports the first one. Success or failure is what is
// compared: a read that returns fewer bytes than the program's still counts as the same.
long Replay(const Trace& t) {
  // Indexed by the program's descriptor, holding the replay's own. If the program got 7 and the
  // replay's open returns 5, fds[7] is 5 and a later read on 7 goes to 5.
  std::array<int, 1024> fds;
  fds.fill(-1);
  // Shared by reads and writes: a replayed write sends whatever the buffer holds, as the program's
  // data is not in the trace.
  alignas(64) static std::array<std::uint8_t, 1 << 16> buffer;
  // A number that was not opened in the replay, or lies outside the table, becomes -1, so the call
  // fails instead of touching some other open file.
  const auto fd_of = [&](int fd) { return fd >= 0 && fd < static_cast<int>(fds.size()) ? fds[fd] : -1; };
  // AT_FDCWD is negative too, but it means the working directory and must pass through unchanged;
  // fd_of would turn it into -1.
  const auto dir_of = [&](int dir) { return dir == AT_FDCWD ? AT_FDCWD : fd_of(dir); };
  const auto keep_fd = [&](int fd, long result) {
    if (fd >= 0 && fd < static_cast<int>(fds.size())) fds[fd] = static_cast<int>(result);
  };
  // Counted from zero, so 0 means the very first call differed and -1 that none did.
  long first_different = -1;
  for (std::size_t k = 0; k < t.calls.size(); ++k) {
    const TracedCall& c = t.calls[k];
    long result = 0;
    switch (c.kind) {
      case TracedCall::kOpen:
        result = __wrap_open(t.paths[c.path].c_str(), c.flags, c.mode);
        if (c.fd >= 0 && c.fd < static_cast<int>(fds.size())) fds[c.fd] = static_cast<int>(result);
        break;
      case TracedCall::kClose: result = __wrap_close(fd_of(c.fd)); break;
      case TracedCall::kPread:
        // The length is cut to the buffer's 65536 bytes so that the call cannot run past it; a
        // kept size of 100000 is replayed as 65536.
        result = __wrap_pread(fd_of(c.fd), buffer.data(), std::min(c.size, buffer.size()), c.offset);
        break;
      case TracedCall::kPwrite:
        result = __wrap_pwrite(fd_of(c.fd), buffer.data(), std::min(c.size, buffer.size()), c.offset);
        break;
      case TracedCall::kFstat: {
        struct stat st {};
        result = __wrap_fstat(fd_of(c.fd), &st);
        break;
      }
      case TracedCall::kFsync: result = __wrap_fsync(fd_of(c.fd)); break;
      case TracedCall::kUnlink: result = __wrap_unlink(t.paths[c.path].c_str()); break;
      // KeepRename put the new name directly behind the old one.
      case TracedCall::kRename: result = __wrap_rename(t.paths[c.path].c_str(), t.paths[c.path + 1].c_str()); break;
      case TracedCall::kOpenAt:
        result = __wrap_openat(dir_of(c.dir), t.paths[c.path].c_str(), c.flags, c.mode);
        keep_fd(c.fd, result);
        break;
      case TracedCall::kFstatAt: {
        struct stat st {};
        result = __wrap_fstatat(dir_of(c.dir), t.paths[c.path].c_str(), &st, c.flags);
        break;
      }
      case TracedCall::kReadlinkAt: {
        char target[4096];
        result = __wrap_readlinkat(dir_of(c.dir), t.paths[c.path].c_str(), target, sizeof target);
        break;
      }
      case TracedCall::kUnlinkAt: result = __wrap_unlinkat(dir_of(c.dir), t.paths[c.path].c_str(), c.flags); break;
      case TracedCall::kRenameAt:
        result = __wrap_renameat(dir_of(c.dir), t.paths[c.path].c_str(), dir_of(c.dir2), t.paths[c.path + 1].c_str());
        break;
      case TracedCall::kFtruncate: result = __wrap_ftruncate(fd_of(c.fd), c.offset); break;
      case TracedCall::kFchown:
        // For this kind flags holds the user and mode the group, as __wrap_fchown stored them.
        result = __wrap_fchown(fd_of(c.fd), static_cast<uid_t>(c.flags), static_cast<gid_t>(c.mode));
        break;
      case TracedCall::kFchmod: result = __wrap_fchmod(fd_of(c.fd), static_cast<mode_t>(c.mode)); break;
      case TracedCall::kFcntl:
        if (IsLockCommand(c.flags)) {
          // Zeroed first because the F_OFD commands require l_pid to be 0.
          struct flock lock {};
          lock.l_type = static_cast<short>(c.mode);
          lock.l_whence = SEEK_SET;
          lock.l_start = c.offset;
          lock.l_len = static_cast<off_t>(c.size);
          result = __wrap_fcntl(fd_of(c.fd), c.flags, &lock);
        } else {
          // Passed with the width of a pointer, since __wrap_fcntl fetches its argument as one.
          result = __wrap_fcntl(fd_of(c.fd), c.flags, static_cast<long>(c.mode));
        }
        break;
    }
    // An expected failure counts as a match: if the program's open of an absent file failed, the
    // replay's must fail too.
    if ((result < 0) != c.failed && first_different < 0) first_different = static_cast<long>(k);
  }
  return first_different;
}

}  // namespace korvex::bench

using korvex::bench::calls;
using korvex::bench::IsLockCommand;
using korvex::bench::Keep;
using korvex::bench::TracedCall;

extern "C" {

// Takes the descriptor the real open has already returned. A failed open is kept as well, with -1,
// which Replay then leaves out of its table.
static int KeepOpen(int fd, const char* path, int flags, mode_t mode) {
  ++calls.open;
  Keep(TracedCall::kOpen, fd < 0, fd, 0, 0, flags, static_cast<int>(mode), path);
  return fd;
}
int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  // The caller passes a mode only when a file may be created; fetching an argument that was not
  // passed is undefined. Otherwise the mode stays 0, and open ignores it.
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  return KeepOpen(__real_open(path, flags, mode), path, flags, mode);
}
// Under _FORTIFY_SOURCE an open() without a mode whose flags are not a
// constant is compiled into a call of __open_2, and a pread() into a buffer
// of known size whose length is not a constant into one of __pread_chk.
int __wrap___open_2(const char* path, int flags) { return KeepOpen(__real___open_2(path, flags), path, flags, 0); }
int __wrap_close(int fd) {
  ++calls.close;
  const int result = __real_close(fd);
  Keep(TracedCall::kClose, result < 0, fd);
  return result;
}
ssize_t __wrap_pread(int fd, void* buf, size_t n, off_t offset) {
  ++calls.pread;
  const ssize_t result = __real_pread(fd, buf, n, offset);
  // Keeps the length asked for, not the number of bytes that came back, so the replay makes the
  // same request.
  Keep(TracedCall::kPread, result < 0, fd, offset, n);
  return result;
}
ssize_t __wrap___pread_chk(int fd, void* buf, size_t n, off_t offset, size_t room) {
  ++calls.pread;
  const ssize_t result = __real___pread_chk(fd, buf, n, offset, room);
  // Kept as an ordinary read: the room check belongs to the C library and is no separate system
  // call.
  Keep(TracedCall::kPread, result < 0, fd, offset, n);
  return result;
}
ssize_t __wrap_pwrite(int fd, const void* buf, size_t n, off_t offset) {
  ++calls.pwrite;
  const ssize_t result = __real_pwrite(fd, buf, n, offset);
  Keep(TracedCall::kPwrite, result < 0, fd, offset, n);
  return result;
}
int __wrap_fstat(int fd, struct stat* st) {
  ++calls.fstat;
  const int result = __real_fstat(fd, st);
  Keep(TracedCall::kFstat, result < 0, fd);
  return result;
}
int __wrap_fsync(int fd) {
  ++calls.fsync;
  const int result = __real_fsync(fd);
  Keep(TracedCall::kFsync, result < 0, fd);
  return result;
}
int __wrap_stat(const char* path, struct stat* st) {
  // Counted but not kept, so the bare loop does without it.
  ++calls.lookup;
  return __real_stat(path, st);
}
int __wrap_lstat(const char* path, struct stat* st) {
  ++calls.lookup;
  return __real_lstat(path, st);
}
DIR* __wrap_opendir(const char* path) {
  ++calls.lookup;
  return __real_opendir(path);
}
dirent* __wrap_readdir(DIR* d) {
  ++calls.lookup;
  return __real_readdir(d);
}
int __wrap_closedir(DIR* d) {
  ++calls.lookup;
  // Must be asked before closedir, which frees the stream.
  const int fd = dirfd(d);
  const int result = __real_closedir(d);
  // Closing the stream closes its descriptor, so the trace gets a close even though the counter
  // above is lookup; CallsOf will count it under close.
  Keep(TracedCall::kClose, result < 0, fd);
  return result;
}
int __wrap_statvfs(const char* path, struct statvfs* st) {
  ++calls.lookup;
  return __real_statvfs(path, st);
}
int __wrap_unlink(const char* path) {
  ++calls.other;
  const int result = __real_unlink(path);
  Keep(TracedCall::kUnlink, result < 0, -1, 0, 0, 0, 0, path);
  return result;
}
int __wrap_rename(const char* from, const char* to) {
  ++calls.other;
  const int result = __real_rename(from, to);
  // Goes through KeepRename because Keep alone has room for one path.
  korvex::bench::KeepRename(from, to, result < 0);
  return result;
}

// The calls relative to a directory descriptor, as the trusted resolution of
// paths makes them, and the other calls on descriptors.
int __wrap_openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  // O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared; testing for any common
  // bit would take a plain directory open for one that carries a mode.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  ++calls.open;
  const int fd = __real_openat(dir, path, flags, mode);
  // dir is the program's own descriptor number or AT_FDCWD; Replay translates it when the call is
  // made again.
  Keep(TracedCall::kOpenAt, fd < 0, fd, 0, 0, flags, static_cast<int>(mode), path, dir);
  return fd;
}
int __wrap___openat_2(int dir, const char* path, int flags) {
  ++calls.open;
  const int fd = __real___openat_2(dir, path, flags);
  Keep(TracedCall::kOpenAt, fd < 0, fd, 0, 0, flags, 0, path, dir);
  return fd;
}
int __wrap_fstatat(int dir, const char* path, struct stat* st, int flags) {
  ++calls.lookup;
  const int result = __real_fstatat(dir, path, st, flags);
  Keep(TracedCall::kFstatAt, result < 0, -1, 0, 0, flags, 0, path, dir);
  return result;
}
ssize_t __wrap_readlinkat(int dir, const char* path, char* buf, size_t n) {
  ++calls.lookup;
  const ssize_t result = __real_readlinkat(dir, path, buf, n);
  Keep(TracedCall::kReadlinkAt, result < 0, -1, 0, 0, 0, 0, path, dir);
  return result;
}
ssize_t __wrap___readlinkat_chk(int dir, const char* path, char* buf, size_t n, size_t room) {
  ++calls.lookup;
  const ssize_t result = __real___readlinkat_chk(dir, path, buf, n, room);
  Keep(TracedCall::kReadlinkAt, result < 0, -1, 0, 0, 0, 0, path, dir);
  return result;
}
int __wrap_unlinkat(int dir, const char* path, int flags) {
  ++calls.other;
  const int result = __real_unlinkat(dir, path, flags);
  Keep(TracedCall::kUnlinkAt, result < 0, -1, 0, 0, flags, 0, path, dir);
  return result;
}
int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to) {
  ++calls.other;
  const int result = __real_renameat(from_dir, from, to_dir, to);
  korvex::bench::KeepRenameAt(from_dir, from, to_dir, to, result < 0);
  return result;
}
int __wrap_mkdirat(int dir, const char* path, mode_t mode) {
  ++calls.other;
  return __real_mkdirat(dir, path, mode);
}
int __wrap_ftruncate(int fd, off_t size) {
  ++calls.other;
  const int result = __real_ftruncate(fd, size);
  // The new length travels in the offset slot, where Replay picks it up.
  Keep(TracedCall::kFtruncate, result < 0, fd, size);
  return result;
}
int __wrap_fchown(int fd, uid_t uid, gid_t gid) {
  ++calls.other;
  const int result = __real_fchown(fd, uid, gid);
  // An id of -1, which tells fchown to leave that owner alone, survives the cast to int and back.
  Keep(TracedCall::kFchown, result < 0, fd, 0, 0, static_cast<int>(uid), static_cast<int>(gid));
  return result;
}
int __wrap_fchmod(int fd, mode_t mode) {
  ++calls.other;
  const int result = __real_fchmod(fd, mode);
  Keep(TracedCall::kFchmod, result < 0, fd, 0, 0, 0, static_cast<int>(mode));
  return result;
}
// As the C library does, the one argument is taken as a pointer whatever
// the command, and passed on as it came.
int __wrap_fcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  ++calls.other;
  // A lock as it was asked for: a query writes its answer over it.
  struct flock asked {};
  if (IsLockCommand(cmd)) asked = *static_cast<const struct flock*>(arg);
  const int result = __real_fcntl(fd, cmd, arg);
  if (IsLockCommand(cmd)) {
    // A write lock on 10 bytes from 100 is kept with offset 100, size 10, the command in flags and
    // F_WRLCK in mode.
    Keep(TracedCall::kFcntl, result < 0, fd, asked.l_start, static_cast<std::size_t>(asked.l_len), cmd, asked.l_type);
  } else {
    // Here the argument is a plain integer carried in a pointer; its low 32 bits are kept.
    Keep(TracedCall::kFcntl, result < 0, fd, 0, 0, cmd, static_cast<int>(reinterpret_cast<std::intptr_t>(arg)));
  }
  return result;
}
// A directory opened on a descriptor is closed with it: the replay closes
// that descriptor.
DIR* __wrap_fdopendir(int fd) {
  ++calls.lookup;
  return __real_fdopendir(fd);
}
}
