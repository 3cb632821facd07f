// The operating-system layer: DOS file names on host directories, files by
// handle with DOS error numbers, today's date, free space, create-new, delete
// and rename, the replacement of a file in one step, the command interpreter
// and the print spooler. Drive letters map to directories; names are found
// case-insensitively as DOS would, and new files get upper-case names.
// Today's date, the free space, an injected I/O fault and a signal raised at
// a chosen file operation (a crash among them) are seams for tests.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvex::dos {

class FileChanges;
struct UntrustedLink;

// Who owns a file and its permission bits, as a file that replaces it keeps them.
struct Ownership {
  unsigned owner = 0;
  unsigned group = 0;
  unsigned mode = 0;
};

// 0 for success, otherwise a DOS error number.
using IoResult = std::uint16_t;

inline constexpr IoResult kOk = 0;
inline constexpr IoResult kFileNotFound = 2;
inline constexpr IoResult kPathNotFound = 3;
inline constexpr IoResult kTooManyOpenFiles = 4;
inline constexpr IoResult kAccessDenied = 5;
inline constexpr IoResult kInvalidHandle = 6;
inline constexpr IoResult kInvalidData = 13;  // more records than the formats' 32-bit counts
inline constexpr IoResult kInvalidDrive = 15;
inline constexpr IoResult kNotSameDevice = 17;
inline constexpr IoResult kGeneralFailure = 31;
inline constexpr IoResult kLockBroken = 75;  // the lock file this run held is gone or another's
inline constexpr IoResult kFileExists = 80;
inline constexpr IoResult kDiskReadError = 100;   // fewer bytes read than a record
inline constexpr IoResult kDiskWriteError = 101;  // fewer bytes written (disk full)
inline constexpr IoResult kFileNotOpen = 103;
inline constexpr IoResult kOutOfMemory = 203;

// The one table from errno values to DOS error numbers.
IoResult FromErrno(int error);
// What a DOS error number means, in a few words ("file not open").
std::string ErrorText(IoResult error);

// True when both names lie on one drive, as a DOS rename needs; a name
// without a drive lies on every drive.
bool OnOneDrive(std::string_view from, std::string_view to);

// True when two absolute paths name one DOS file: the same directory and
// last parts that are equal once upper-cased, as names are found.
bool SameDosPlace(const std::string& a, const std::string& b);

// True when path names an existing directory.
bool DirectoryExists(const std::string& path);
// The line for a symbolic link that a walk did not follow: the link and its owner.
std::string UntrustedLinkLine(const UntrustedLink& link);
// Makes path the process's current directory, through trusted links only;
// an empty text on success, otherwise the reason.
std::string ChangeDirectory(const std::string& path);
// Creates the directory path (its parent must exist); an empty text on
// success or when it is already a directory, otherwise the system's reason.
std::string MakeDirectory(const std::string& path);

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

// The access and sharing mode of record files: 2 is read/write with
// compatibility sharing, 42h read/write deny-none. Linux has no DOS sharing
// modes; the value is kept so the program's switch is visible.
inline constexpr std::uint8_t kModeReadWrite = 0x02;
inline constexpr std::uint8_t kModeShared = 0x42;

class Dos {
 public:
  // Every drive letter names current_dir, which is also where names without
  // a drive are found.
  explicit Dos(std::string current_dir = ".");
  // Closes a lock file still held, without deleting it.
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // Maps letter to a directory; an empty directory leaves it unmapped.
  // Returns false for a character that is not a letter.
  bool MapDrive(char letter, std::string dir);
  const std::string& DriveDirectory(char letter) const;
  const std::string& CurrentDirectory() const { return current_dir_; }
  // The names of the files in the directory that drive letter names, sorted;
  // error 15 for a bad or unmapped letter, the system's error for a directory
  // that cannot be read.
  IoResult ListDrive(char letter, std::vector<std::string>& names) const;

  // The host path of a DOS name such as C:M--JOURN.QDF or Q-D-RATE.DAT: the
  // existing entry whose upper-cased name matches, else the upper-case name
  // in that directory. error is 15 for a bad or unmapped drive letter and 3
  // when a directory on the way does not exist; exists tells whether the
  // final entry was found.
  struct Resolved {
    IoResult error = kOk;
    bool exists = false;
    std::string path;
  };
  Resolved Resolve(std::string_view name) const;
  // The absolute host path that name stands for, for messages: the resolved
  // path, or where the file would be when a directory on the way is
  // missing; empty for a bad or unmapped drive.
  std::string HostPath(std::string_view name) const;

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
  // Where CreateBeside makes temp beside file, and the file that
  // ReplaceByRename replaces: host paths, or an error.
  struct Replacement {
    IoResult error = kOk;
    std::string temp;    // the temporary file's path
    std::string target;  // the path of the file it replaces
  };
  Replacement ReplacementOf(std::string_view file, std::string_view temp) const;
  // File attributes do not exist on Linux file systems; nothing is changed.
  IoResult SetAttributes(std::string_view name, std::uint8_t attributes);

  // Lock files. This run holds at most one at a time: its descriptor stays
  // open, with an open-file-description write lock (F_OFD_SETLK) on the
  // whole file, until the release. Such a lock belongs to the open file
  // itself: closing other descriptors of the file does not drop it, and it
  // vanishes with the process however that ends. These calls are outside
  // the fault seam.
  //
  // Takes that lock on the file open read-write on handle; kAccessDenied
  // when another open file holds it, another error when the file system
  // has no such locks.
  IoResult LockOpenFile(int handle);
  // True when name refers to the very file open on handle.
  bool SameFile(std::string_view name, int handle) const;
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
  // Gives the held lock file back: deletes it while its name still refers to
  // it (not a file that replaced it), then closes the descriptor, so that no
  // other run can lock the old file and take it for the lock file of that
  // name. The result of the delete; kFileNotFound when the file is not there.
  IoResult ReleaseLockFile();
  // A termination signal gives this Dos's held lock file back unless a data
  // file has been changed (ReleaseLockAtSignal). One Dos serves signals.
  void ServeSignals();

  // A data file has been changed: a record written, a file created,
  // truncated, renamed or erased. RecordFile notes it before each such
  // operation; lock files do not count. A run that ends early keeps its lock
  // from then on, since the lock now guards half-done files.
  void NoteDataChanged();
  bool DataChanged() const { return data_changed_; }

  // The last file operation that failed, for the line that names it after
  // a run-time stop. RecordFile notes each of its failures with the file's
  // DOS name; no allocation, since it may happen at any point of a job.
  struct Failure {
    const char* operation = "";     // "open", "read", "write" ...
    std::array<char, 81> name{};    // the DOS name, zero-ended
    std::array<char, 96> detail{};  // what more the line says, zero-ended; may be empty
    IoResult error = kOk;
    // With error 103: why the file's open had failed before, 0 when it
    // never was opened or its open is not known to have failed.
    IoResult open_error = kOk;
  };
  void NoteFailure(const char* operation, std::string_view name, IoResult error, std::string_view detail = {},
                   IoResult open_error = kOk);
  const Failure& LastFailure() const { return failure_; }

  // Lines for standard error once the terminal is restored: a symbolic link
  // that was not followed (it names the link and its owner), a replaced file
  // that could not keep its owner or group. Each line once.
  void Notice(const std::string& line) const;
  // The lines noticed so far, which are then forgotten.
  std::vector<std::string> TakeNotices();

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

  // The record of every change to a data file (dos/file_changes.h), when a
  // run keeps one: record files hand each of their operations to it. None
  // by default, and then record files go straight to the system.
  FileChanges* Changes() const { return changes_; }
  void SetChanges(FileChanges* changes) { changes_ = changes; }

  std::uint8_t FileMode() const { return file_mode_; }
  void SetFileMode(std::uint8_t mode) { file_mode_ = mode; }

  Date Today() const;
  // Free bytes of the drive's directory (0 is the current directory);
  // nothing for an invalid or unmapped drive.
  std::optional<std::uint64_t> FreeSpace(char drive = 0) const;
  // Who runs the program where: the machine's identity, its host name and
  // the user's name.
  Workstation ThisWorkstation() const;

  // Programs (dos/programs.cpp). Runs line through the user's command
  // interpreter, $SHELL -c LINE (/bin/sh when SHELL is unset), on this
  // process's terminal, and waits for it to end; the terminal's interrupt and
  // suspend keys reach the command only. The outcome of the command is not
  // reported; a failure to start it is.
  IoResult RunCommand(std::string_view line);
  // Hands job whole to the print spooler, the shell command PrinterCommand()
  // run with the job as its standard input; its output is dropped. kOk once
  // the spooler took the job (also when it is still at work after a few
  // seconds); otherwise an error, with what the spooler said in reason.
  IoResult Print(std::string_view job, std::string& reason);
  void SetPrinterCommand(std::string command) { printer_command_ = std::move(command); }
  const std::string& PrinterCommand() const { return printer_command_; }

  // Seams for tests.
  // With programs off neither the command interpreter nor the spooler runs;
  // both then fail with error 5.
  void SetProgramsAllowed(bool allowed) { programs_allowed_ = allowed; }
  void SetToday(std::optional<Date> date) { today_ = date; }
  void SetFreeSpace(std::optional<std::uint64_t> bytes) { free_space_ = bytes; }
  // The clock of Print's wait for the spooler: milliseconds on a steady
  // clock, and the pause between two looks at the spooler. Unset, the
  // system's; a test's clock can move only when paused.
  struct WaitClock {
    std::function<std::int64_t()> now_ms;
    std::function<void(int ms)> pause;
  };
  void SetWaitClock(WaitClock clock) { wait_clock_ = std::move(clock); }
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
  // when the signal's handler returns. Tests run the program in a child
  // process for the signals that end it.
  void SignalAt(int k, int sig) {
    signal_countdown_ = k;
    signal_ = sig;
  }
  // True while that signal has not been raised yet.
  bool SignalArmed() const { return signal_countdown_ > 0; }
  // The disk fills at the k-th write from now (1 is the next): that write and
  // every one after it write nothing and report no error, as writes to a full
  // disk do (ENOSPC).
  void FillDiskAt(int k) {
    full_countdown_ = k;
    disk_full_ = false;
  }
  // True while the disk has not filled yet.
  bool DiskFillArmed() const { return full_countdown_ > 0; }
  // The k-th file operation from now (1 is the next) is not made: the process
  // is killed (SIGKILL) just before it, as a crash or a power cut would end
  // it. Tests run the program in a child process for this.
  void CrashAt(int k) { SignalAt(k, SIGKILL); }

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
  // The line for a link a walk did not follow (dos/trusted_path.h).
  void NoteUntrusted(const UntrustedLink& link) const;
  // r, after noticing link when it is why r is access denied.
  IoResult Refused(IoResult r, const UntrustedLink& link) const;
  // Gives the new file open on fd the owner, group and mode like, as far as
  // this process may, and notices what changed for the file it replaces
  // (named by name and path).
  void KeepOwnerOf(int fd, const Ownership& like, std::string_view name, const std::string& path) const;

  std::string current_dir_;
  std::array<std::string, 26> drives_;
  std::uint8_t file_mode_ = kModeReadWrite;
  std::optional<Date> today_;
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
  std::string printer_command_ = "lp";
  WaitClock wait_clock_;
  bool programs_allowed_ = true;
  FileChanges* changes_ = nullptr;
  // Spoolers still at work when Print stopped waiting; reaped later.
  std::array<int, 8> spoolers_{};
  Failure failure_;
  mutable std::array<std::string, 8> notices_;
  mutable std::size_t notice_count_ = 0;
  int held_handle_ = -1;
  std::string held_name_;
  bool data_changed_ = false;
};

// For a signal handler that ends the run: deletes the lock file held by the
// Dos that serves signals, while its name still refers to it, unless a data
// file has been changed. Async-signal-safe: it reads state prepared in
// advance and calls only fstat, stat and unlink.
void ReleaseLockAtSignal();

// What the signal handlers of a run on the terminal do in this layer; each
// is async-signal-safe. A termination signal that the run unwinds for is
// noted, so that a DOS command that runs gets it too; a signal that ends
// the process at once gives the lock back as ReleaseLockAtSignal does
// (SIGTERM and SIGHUP only) and says on the error output that a print job
// was lost when one was pending.
void NoteTerminationSignal(int sig);
int TerminationNoted();  // the signal noted, or 0
void AtFatalSignal(int sig);
// Whether a print job is collected and not yet handed to the spooler.
void NotePrintJobPending(bool pending);

}  // namespace korvex::dos
