/*
 * Carries out DOS-style file operations with POSIX calls. A DOS name goes through Resolve, which
 * picks the drive's directory and matches each component without regard to case; the host path it
 * yields is then opened, created, renamed or deleted, and errno is turned into a DOS number by
 * FromErrno. File operations first call Faulted, which advances the test countdowns shared by the
 * object. A file is replaced by calling CreateBeside, WriteAt, Flush, Close, ReplaceByRename and
 * FlushDirectory in turn, with ReplacementOf giving both path-based steps the same two paths.
 */
#include "dos/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace korvex::dos {

// Several host errors share one DOS number, so the mapping cannot be reversed. An exhausted quota
// counts as a full disk, and an errno not listed becomes a general failure.
IoResult FromErrno(int error) {
  switch (error) {
    case 0: return kOk;
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return 8;
    case EXDEV: return kNotSameDevice;
    case EEXIST: return kFileExists;
    case ENOSPC:
    case EDQUOT: return kDiskWriteError;
    default: return kGeneralFailure;
  }
}

std::string ErrorText(IoResult error) {
  switch (error) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kInvalidHandle: return "invalid file handle";
    case 8: return "not enough memory";
    case kInvalidDrive: return "invalid drive";
    case kNotSameDevice: return "not the same drive";
    case kGeneralFailure: return "general failure";
    case kFileExists: return "file exists";
    case kDiskReadError: return "short read (fewer bytes than a record)";
    case kDiskWriteError: return "disk full (fewer bytes written than a record)";
    case kFileNotOpen: return "file not open";
    case kOutOfMemory: return "out of memory";
    default: return "error " + std::to_string(error);
  }
}

namespace {

// Changes only a to z, whatever the locale, so other bytes must match exactly when names are
// compared.
std::string UpperName(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Adds no second slash after a directory such as "/", and leaves the name relative when dir is
// empty.
std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty() || dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// The entry of dir whose name equals name, exactly or once both are
// upper-cased; empty when there is none. When several entries differ from
// name only in case, the one spelled exactly as name wins, and otherwise the
// first in byte order (capitals come before small letters), so that the
// choice never depends on the order in which the directory lists them.
std::string FindEntry(const std::string& dir, std::string_view name) {
  struct stat st {};
  const std::string exact = Join(dir, name);
  // The exact spelling is tried first, which gives it priority and saves reading the directory.
  // lstat is used so that a symbolic link counts as an entry even when its target is gone.
  if (lstat(exact.c_str(), &st) == 0) return std::string(name);
  if (name == "." || name == "..") return {};
  const std::string wanted = UpperName(name);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    const std::string_view entry = e->d_name;
    // The name is copied into found because the next readdir may reuse the storage behind entry.
    if ((found.empty() || entry < found) && UpperName(entry) == wanted) found = entry;
  }
  closedir(d);
  return found;
}

// Only a regular file is a file to the program: a directory, a FIFO, a
// socket or a device under a file's name is refused with access denied.
// Files are opened without waiting (a FIFO would wait for a writer) and then
// read and written with waiting as usual. fd is closed when it is refused.
IoResult AcceptRegular(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return kOk;
}

// The last part of a DOS name: after the drive and any directories.
std::string_view LastPart(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
  const std::size_t cut = name.find_last_of("\\/");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// The host path of the entry leaf in dir, found as Resolve finds names.
std::string EntryIn(const std::string& dir, std::string_view leaf) {
  const std::string entry = FindEntry(dir, leaf);
  return Join(dir, entry.empty() ? UpperName(leaf) : entry);
}

// A name that is a symbolic link to nothing is a missing file, and creating
// it would create whatever the link names, wherever that is: refused.
IoResult RefuseDanglingLink(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) return kPathNotFound;
  return kOk;
}

// stat follows links, so a link to a directory counts as one.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool DirectoryExists(const std::string& path) { return IsDirectory(path); }

bool OnOneDrive(std::string_view from, std::string_view to) {
  const auto drive_of = [](std::string_view n) { return n.size() >= 2 && n[1] == ':' ? n[0] & ~0x20 : 0; };
  return drive_of(from) == drive_of(to) || drive_of(to) == 0;
}

// Relative directories held by a Dos, the default "." among them, are looked up by the system at
// each use, so a successful call here changes where they lead.
std::string ChangeDirectory(const std::string& path) {
  if (chdir(path.c_str()) == 0) return {};
  return std::strerror(errno);
}

std::string MakeDirectory(const std::string& path) {
  // The mode is narrowed by the process's umask. An existing name is accepted only when it is a
  // directory, so a file in the way is still reported.
  if (mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && IsDirectory(path))) return {};
  return std::strerror(errno);
}

// The drives are filled from the member because the parameter has already been moved from.
Dos::Dos(std::string current_dir) : current_dir_(std::move(current_dir)) { drives_.fill(current_dir_); }

bool Dos::MapDrive(char letter, std::string dir) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return false;
  drives_[static_cast<std::size_t>(letter - 'A')] = std::move(dir);
  return true;
}

// A character that is not a letter and an unmapped letter both give an empty text, which callers
// test for. The result refers to the stored entry, so a later MapDrive for that letter changes
// what it shows.
const std::string& Dos::DriveDirectory(char letter) const {
  static const std::string none;
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return none;
  return drives_[static_cast<std::size_t>(letter - 'A')];
}

IoResult Dos::ListDrive(char letter, std::vector<std::string>& names) const {
  // Cleared before any check, so a failure leaves no names from an earlier call.
  names.clear();
  const std::string& dir = DriveDirectory(letter);
  if (dir.empty()) return kInvalidDrive;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return FromErrno(errno);
  while (dirent* e = readdir(d)) {
    struct stat st {};
    // stat follows links: a link to a regular file is listed, while a dangling link or a directory
    // is left out.
    if (stat(Join(dir, e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return kOk;
}

Dos::Resolved Dos::Resolve(std::string_view name) const {
  Resolved r;
  std::string dir = current_dir_;
  if (name.size() >= 2 && name[1] == ':') {
    dir = DriveDirectory(name[0]);
    if (dir.empty()) {
      r.error = kInvalidDrive;
      return r;
    }
    name.remove_prefix(2);
  }
  // Walk the components; a leading separator means the drive's own directory.
  std::string_view last;
  // Each component is held in last and looked up as a directory only once another one follows. In
  // C:DATA\X.DAT, DATA is checked when X.DAT is reached, and X.DAT remains as the final name.
  // Empty parts are skipped, so doubled or trailing separators make no difference.
  while (!name.empty()) {
    const std::size_t cut = name.find_first_of("\\/");
    const std::string_view part = name.substr(0, cut);
    name = cut == std::string_view::npos ? std::string_view{} : name.substr(cut + 1);
    if (part.empty()) continue;
    if (!last.empty()) {
      const std::string entry = FindEntry(dir, last);
      if (entry.empty() || !IsDirectory(Join(dir, entry))) {
        r.error = kPathNotFound;
        return r;
      }
      dir = Join(dir, entry);
    }
    last = part;
  }
  // A name such as C: or a lone separator names no file, but the directory is still returned in
  // path, and HostPath makes use of it.
  if (last.empty()) {
    r.error = kFileNotFound;
    r.path = dir;
    return r;
  }
  // A missing final entry is not an error here: exists is false and path holds the upper-case
  // name, ready for a create. Thus new.dat becomes NEW.DAT, unless an entry matching in another
  // case is already there.
  const std::string entry = FindEntry(dir, last);
  r.exists = !entry.empty();
  r.path = Join(dir, r.exists ? entry : UpperName(last));
  return r;
}

// The name is resolved first, and a path is pieced together by hand only when that gave none. With
// C: mapped to /d and no directory SUB, C:SUB\a.dat gives /d/SUB/a.dat, in the spelling received.
std::string Dos::HostPath(std::string_view name) const {
  const Resolved r = Resolve(name);
  std::string path = r.path;
  if (path.empty()) {
    if (r.error == kInvalidDrive) return {};
    // A directory on the way is missing: the name as it stands below the drive's directory.
    std::string dir = current_dir_;
    if (name.size() >= 2 && name[1] == ':') {
      dir = DriveDirectory(name[0]);
      name.remove_prefix(2);
    }
    std::string rest(name);
    for (char& c : rest)
      if (c == '\\') c = '/';
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    path = Join(dir, rest);
  }
  while (path.starts_with("./")) path.erase(0, 2);
  if (path.starts_with("/")) return path;
  // A relative path is completed with the process's directory; if that cannot be obtained, the
  // relative path is returned.
  std::array<char, 4096> cwd{};
  if (getcwd(cwd.data(), cwd.size()) == nullptr) return path;
  return Join(cwd.data(), path);
}

// The operation pointer is stored, not the text, so it must outlive this object's use of it, as a
// string literal does. The name is copied and cut to 80 characters to leave room for the ending
// zero.
void Dos::NoteFailure(const char* operation, std::string_view name, IoResult error) {
  failure_.operation = operation;
  failure_.error = error;
  const std::size_t n = std::min(name.size(), failure_.name.size() - 1);
  std::copy_n(name.data(), n, failure_.name.data());
  failure_.name[n] = '\0';
}

// Both countdowns advance by one per call and rest at 0 when disarmed. After InjectFault(2, 5) the
// first call goes from 2 to 1 and passes; the second reaches 0 and fails with error 5. An
// operation must therefore call this exactly once, before doing its work, or the count of
// operations shifts. The signal is raised first, so both can fall on the same operation.
bool Dos::Faulted(IoResult& error) {
  if (signal_countdown_ > 0 && --signal_countdown_ == 0) raise(signal_);
  if (fault_countdown_ > 0 && --fault_countdown_ == 0) {
    error = fault_error_;
    return true;
  }
  return false;
}

IoResult Dos::OpenExisting(std::string_view name, bool writable, int& handle) {
  handle = -1;
  IoResult e = kOk;
  if (Faulted(e)) return e;
  const Resolved r = Resolve(name);
  if (r.error != kOk) return r.error;
  if (!r.exists) return kFileNotFound;
  return OpenHost(r.path, writable, handle);
}

// Does not call Faulted, so the caller has to count the operation. The handle is set only on
// success. Close-on-exec keeps the descriptor out of programs that this process starts.
IoResult Dos::OpenHost(const std::string& path, bool writable, int& handle) {
  // Without waiting, so that a FIFO under a data file's name cannot hang the run.
  const int fd = open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return FromErrno(errno);
  if (const IoResult refused = AcceptRegular(fd); refused != kOk) return refused;
  handle = fd;
  return kOk;
}

IoResult Dos::Create(std::string_view name, int& handle) {
  handle = -1;
  IoResult e = kOk;
  if (Faulted(e)) return e;
  const Resolved r = Resolve(name);
  if (r.error != kOk) return r.error;
  // Must come before the open, because O_CREAT follows a symbolic link and would create its
  // target.
  if (const IoResult refused = RefuseDanglingLink(r.path); refused != kOk) return refused;
  const int fd = open(r.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return FromErrno(errno);
  if (const IoResult refused = AcceptRegular(fd); refused != kOk) return refused;
  handle = fd;
  return kOk;
}

IoResult Dos::CreateNew(std::string_view name, int& handle) {
  handle = -1;
  IoResult e = kOk;
  if (Faulted(e)) return e;
  const Resolved r = Resolve(name);
  if (r.error != kOk) return r.error;
  // The exclusive open compares exact spelling only. This test also catches an entry that differs
  // in case, such as rate.dat when RATE.DAT is asked for, which would otherwise end up beside a
  // second file.
  if (r.exists) return kFileExists;
  // The exclusive create is what lets only one of several workstations win.
  const int fd = open(r.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return FromErrno(errno);
  handle = fd;
  return kOk;
}

// Repeats until the span is full or the file ends. Reaching the end is not an error, so the caller
// must compare got with the size it wanted. pread leaves the descriptor's file position alone, so
// the offset alone decides what is read.
IoResult Dos::ReadAt(int handle, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got) {
  got = 0;
  IoResult e = kOk;
  if (Faulted(e)) return e;
  if (handle < 0) return kInvalidHandle;
  while (got < out.size()) {
    const ssize_t n = pread(handle, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
    // A signal that arrives before any byte is transferred only interrupts the call, so it is
    // repeated at the same offset.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FromErrno(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return kOk;
}

// kOk does not mean that everything was written: on a full disk put is smaller than the data, and
// the caller must check it. After another error put still tells how many bytes went out before it.
IoResult Dos::WriteAt(int handle, std::int64_t offset, std::span<const std::uint8_t> data, std::size_t& put) {
  put = 0;
  IoResult e = kOk;
  if (Faulted(e)) return e;
  if (handle < 0) return kInvalidHandle;
  // The write that brings the countdown to 0 is already refused, and disk_full_ then stays set
  // until FillDiskAt is called again.
  if (full_countdown_ > 0 && --full_countdown_ == 0) disk_full_ = true;
  if (disk_full_) return kOk;  // nothing more fits
  while (put < data.size()) {
    const ssize_t n = pwrite(handle, data.data() + put, data.size() - put, static_cast<off_t>(offset + put));
    if (n < 0 && errno == EINTR) continue;
    // A full disk writes fewer bytes without an error, as DOS does.
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) break;
    if (n < 0) return FromErrno(errno);
    if (n == 0) break;
    put += static_cast<std::size_t>(n);
  }
  return kOk;
}

IoResult Dos::SizeOf(int handle, std::int64_t& bytes) {
  bytes = 0;
  IoResult e = kOk;
  if (Faulted(e)) return e;
  struct stat st {};
  if (fstat(handle, &st) != 0) return FromErrno(errno);
  bytes = st.st_size;
  return kOk;
}

// The caller must not close the handle again after an injected failure, since its number may by
// then belong to another file.
IoResult Dos::Close(int handle) {
  IoResult e = kOk;
  const bool faulted = Faulted(e);
  if (handle < 0) return kInvalidHandle;
  // The handle is given back even when the fault seam reports a failure.
  if (close(handle) != 0 && !faulted) return FromErrno(errno);
  return e;
}

IoResult Dos::Flush(int handle) {
  IoResult e = kOk;
  if (Faulted(e)) return e;
  if (handle < 0) return kInvalidHandle;
  // This covers the file's content; a new or renamed directory entry needs FlushDirectory as well.
  if (fsync(handle) != 0) return FromErrno(errno);
  return kOk;
}

IoResult Dos::Truncate(int handle, std::int64_t bytes) {
  IoResult e = kOk;
  if (Faulted(e)) return e;
  if (handle < 0) return kInvalidHandle;
  // Extending a file fills the added part with zero bytes.
  if (ftruncate(handle, static_cast<off_t>(bytes)) != 0) return FromErrno(errno);
  return kOk;
}

IoResult Dos::Delete(std::string_view name) {
  IoResult e = kOk;
  if (Faulted(e)) return e;
  const Resolved r = Resolve(name);
  if (r.error != kOk) return r.error;
  if (!r.exists) return kFileNotFound;
  // Gives a directory, or a link to one, the DOS answer. For a link to a file, unlink removes the
  // link and leaves its target.
  if (IsDirectory(r.path)) return kAccessDenied;
  if (unlink(r.path.c_str()) != 0) return FromErrno(errno);
  return kOk;
}

IoResult Dos::Rename(std::string_view from, std::string_view to) {
  IoResult e = kOk;
  if (Faulted(e)) return e;
  const Resolved a = Resolve(from);
  if (a.error != kOk) return a.error;
  if (!a.exists) return kFileNotFound;
  const Resolved b = Resolve(to);
  if (b.error != kOk) return b.error;
  // DOS renames only within one drive and never over an existing file.
  if (!OnOneDrive(from, to)) return kNotSameDevice;
  // rename(2) would silently replace the target, so it is refused beforehand. This also refuses a
  // change of case alone: for a.dat to A.DAT the new name resolves to the old entry.
  if (b.exists) return kAccessDenied;
  if (rename(a.path.c_str(), b.path.c_str()) != 0) return FromErrno(errno);
  return kOk;
}

// A missing file is accepted and keeps the path Resolve gave it. If /d/A.DAT is a link to
// /e/B.DAT, the result is dir /e and leaf B.DAT.
Dos::Beside Dos::ResolveBeside(std::string_view file) const {
  Beside b;
  const Resolved r = Resolve(file);
  if (r.error != kOk) {
    b.error = r.error;
    return b;
  }
  std::string target = r.path;
  struct stat st {};
  if (r.exists && lstat(r.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    // realpath follows the whole chain of links; a dangling one fails here and its error is passed
    // on.
    if (realpath(r.path.c_str(), real) == nullptr) {
      b.error = FromErrno(errno);
      return b;
    }
    target = real;
  }
  const std::size_t cut = target.rfind('/');
  // A slash at position 0 means the root, for which substr would give an empty directory.
  b.dir = cut == std::string::npos ? "." : cut == 0 ? "/" : target.substr(0, cut);
  b.leaf = cut == std::string::npos ? target : target.substr(cut + 1);
  return b;
}

IoResult Dos::CreateBeside(std::string_view file, std::string_view temp, int& handle) {
  handle = -1;
  IoResult e = kOk;
  if (Faulted(e)) return e;
  const Replacement where = ReplacementOf(file, temp);
  if (where.error != kOk) return where.error;
  if (const IoResult refused = RefuseDanglingLink(where.temp); refused != kOk) return refused;
  const int fd = open(where.temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return FromErrno(errno);
  if (const IoResult refused = AcceptRegular(fd); refused != kOk) return refused;
  handle = fd;
  return kOk;
}

// Both paths lie in one directory, as the single-step rename needs. The temporary name is matched
// without regard to case, while the target keeps the leaf already found.
Dos::Replacement Dos::ReplacementOf(std::string_view file, std::string_view temp) const {
  Replacement r;
  const Beside b = ResolveBeside(file);
  r.error = b.error;
  if (b.error != kOk) return r;
  const std::string leaf(LastPart(temp));
  if (leaf.empty()) {
    r.error = kFileNotFound;
    return r;
  }
  r.temp = EntryIn(b.dir, leaf);
  r.target = Join(b.dir, b.leaf);
  return r;
}

IoResult Dos::ReplaceByRename(std::string_view temp, std::string_view file) {
  IoResult e = kOk;
  if (Faulted(e)) return e;
  const Replacement where = ReplacementOf(file, temp);
  if (where.error != kOk) return where.error;
  // rename(2) swaps the directory entry at once: there is no moment without
  // a file of that name.
  if (rename(where.temp.c_str(), where.target.c_str()) != 0) return FromErrno(errno);
  return kOk;
}

IoResult Dos::FlushDirectory(std::string_view file) {
  IoResult e = kOk;
  if (Faulted(e)) return e;
  const Beside b = ResolveBeside(file);
  if (b.error != kOk) return b.error;
  const int fd = open(b.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  const int result = fsync(fd);
  // Saved before close, which may overwrite errno.
  const int error = errno;
  close(fd);
  return result == 0 ? kOk : FromErrno(error);
}

// The attribute value is ignored, yet the call still counts as a file operation and reports a
// missing name.
IoResult Dos::SetAttributes(std::string_view name, std::uint8_t) {
  IoResult e = kOk;
  if (Faulted(e)) return e;
  const Resolved r = Resolve(name);
  if (r.error != kOk) return r.error;
  return r.exists ? kOk : kFileNotFound;
}

Date Dos::Today() const {
  if (today_) return *today_;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0.
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::optional<std::uint64_t> Dos::FreeSpace(char drive) const {
  const std::string& dir = drive == 0 ? current_dir_ : DriveDirectory(drive);
  // Checked before the preset value, so an unmapped drive gives nothing even when a test has set
  // the free space.
  if (dir.empty()) return std::nullopt;
  if (free_space_) return free_space_;
  struct statvfs st {};
  if (statvfs(dir.c_str(), &st) != 0) return std::nullopt;
  // Counts the blocks open to unprivileged users, in units of f_frsize; the cast widens the
  // product to 64 bits.
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

Workstation Dos::ThisWorkstation() const {
  Workstation w;
  // Takes the first word of the first file that yields one; if neither does, machine stays empty.
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(file);
    if (in >> w.machine && !w.machine.empty()) break;
  }
  std::array<char, 256> host{};
  // The zero-filled array is one byte longer than the length passed, so the name is ended even
  // when it is cut.
  if (gethostname(host.data(), host.size() - 1) == 0) w.host = host.data();
  const uid_t uid = getuid();
  std::array<char, 4096> buf{};
  passwd entry{};
  passwd* found = nullptr;
  // The entry's strings live in buf, so the name is copied into w.user before returning. A user
  // without an entry is given by number.
  if (getpwuid_r(uid, &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_name != nullptr)
    w.user = found->pw_name;
  else
    w.user = std::to_string(uid);
  return w;
}

}  // namespace korvex::dos
