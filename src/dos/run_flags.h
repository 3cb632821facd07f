// What a run notes as it goes, for its end: whether a data file has been
// changed, the last file operation that failed, and the lines for standard
// error that wait until the terminal is restored.
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dos/io_result.h"

namespace korvex::dos {

// The last file operation that failed, for the line that names it after a
// run-time stop.
struct Failure {
  const char* operation = "";     // "open", "read", "write" ...
  std::array<char, 81> name{};    // the DOS name, zero-ended
  std::array<char, 96> detail{};  // what more the line says, zero-ended; may be empty
  IoResult error = kOk;
  // With error 103: why the file's open had failed before, 0 when it
  // never was opened or its open is not known to have failed.
  IoResult open_error = kOk;
};

class RunFlags {
 public:
  // A data file has been changed: a record written, a file created,
  // truncated, renamed or erased. RecordFile notes it before each such
  // operation; lock files do not count. A run that ends early keeps its lock
  // from then on, since the lock now guards half-done files. The flag is a
  // plain value that a signal handler may read (see LockHolding).
  void NoteDataChanged() { data_changed_ = 1; }
  bool DataChanged() const { return data_changed_ != 0; }
  const volatile sig_atomic_t* DataChangedFlag() const { return &data_changed_; }

  // RecordFile notes each of its failures with the file's DOS name; no
  // allocation, since it may happen at any point of a job.
  void NoteFailure(const char* operation, std::string_view name, IoResult error, std::string_view detail = {},
                   IoResult open_error = kOk);
  const Failure& LastFailure() const { return failure_; }

  // A shim refused an operation for a reason that must end the run, whatever
  // the caller does with the result: the undo file could not take the copy
  // of a file before its first change. The operation fails; RecordFile
  // takes the flag after each failed operation and stops the run.
  void NoteMustStop() { must_stop_ = true; }
  bool TakeMustStop() {
    const bool stop = must_stop_;
    must_stop_ = false;
    return stop;
  }

  // Lines for standard error once the terminal is restored: a symbolic link
  // that was not followed (it names the link and its owner), a replaced file
  // that could not keep its owner or group. Each line once.
  void Notice(const std::string& line) const;
  // The lines noticed so far, which are then forgotten.
  std::vector<std::string> TakeNotices();

 private:
  volatile sig_atomic_t data_changed_ = 0;
  Failure failure_;
  bool must_stop_ = false;
  mutable std::array<std::string, 8> notices_;
  mutable std::size_t notice_count_ = 0;
};

}  // namespace korvex::dos
