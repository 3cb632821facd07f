// The file system calls the program makes, counted where they leave it: the
// benchmark is linked with the program's calls to the C library wrapped
// (ld --wrap), so each count is the number of real calls. While a trace is
// on, the calls on open files are also kept in order, for the bare loop that
// does only those calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvex::bench {

struct SystemCalls {
  std::uint64_t open = 0, close = 0, pread = 0, pwrite = 0, fstat = 0, fsync = 0;
  std::uint64_t lookup = 0;  // stat, lstat, directory reads, free space
  std::uint64_t other = 0;   // unlink, rename
  std::uint64_t Total() const { return open + close + pread + pwrite + fstat + fsync + lookup + other; }
  SystemCalls operator-(const SystemCalls& b) const {
    return {open - b.open,   close - b.close, pread - b.pread,   pwrite - b.pwrite,
            fstat - b.fstat, fsync - b.fsync, lookup - b.lookup, other - b.other};
  }
};
const SystemCalls& Calls();

// One call on a file, as the program made it.
struct TracedCall {
  enum Kind : std::uint8_t {
    kOpen,
    kClose,
    kPread,
    kPwrite,
    kFstat,
    kFsync,
    kUnlink,
    kRename,
    // The calls relative to a directory descriptor, by which paths are
    // resolved part by part, and what is done on a descriptor besides.
    kOpenAt,
    kFstatAt,
    kReadlinkAt,
    kUnlinkAt,
    kRenameAt,
    kFtruncate,
    kFchown,
    kFchmod,
    kFcntl,  // flags: the command; a lock's type in mode, its start and length in offset and size
  } kind;
  int fd;  // the descriptor the program got or used
  int flags;
  int mode;  // of a create
  std::int64_t offset;
  std::size_t size;
  std::uint32_t path;  // index into the trace's paths (open, unlink, rename)
  bool failed;         // the program's call failed
  int dir = -100;      // the directory descriptor of an *at call (AT_FDCWD), and of renameat's target
  int dir2 = -100;
};
struct Trace {
  std::vector<TracedCall> calls;
  std::vector<std::string> paths;
};
// Starts keeping calls in trace (reserved ahead: a trace never grows while a
// run is measured); nullptr stops.
void StartTrace(Trace* trace);

void KeepRename(const char* from, const char* to, bool failed);
void KeepRenameAt(int from_dir, const char* from, int to_dir, const char* to, bool failed);

// The same calls again, with raw system calls, on freshly opened files: an
// open with the program's flags and mode, so that a create creates again.
// Gives the number of the first call that failed where the program's did
// not, or succeeded where it failed; -1 when every call went as in the run.
long Replay(const Trace& trace);
SystemCalls CallsOf(const Trace& trace);

}  // namespace korvex::bench
