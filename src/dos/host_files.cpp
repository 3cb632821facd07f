#include "dos/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "dos/drives.h"
#include "dos/run_flags.h"
#include "dos/trusted_path.h"

namespace korvex::dos {

namespace {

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

// How often a system read that fails with EIO is made before the read fails.
constexpr int kReadTries = 3;

}  // namespace

IoResult HostFiles::OpenExisting(std::string_view name, bool writable, int& handle) {
  handle = -1;
  const Resolved r = drives_.Resolve(name);
  if (r.error != kOk) return r.error;
  if (!r.exists) return kFileNotFound;
  return OpenHost(r.path, writable, handle);
}

IoResult HostFiles::OpenHost(const std::string& path, bool writable, int& handle) const {
  // Without waiting, so that a FIFO under a data file's name cannot hang the run.
  UntrustedLink refused;
  int fd = -1;
  if (const IoResult r = OpenTrusted(path, (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK, 0, fd, &refused); r != kOk)
    return drives_.Refused(r, refused);
  if (const IoResult r = AcceptRegular(fd); r != kOk) return r;
  handle = fd;
  return kOk;
}

void HostFiles::KeepOwnerOf(int fd, const Ownership& like, std::string_view name, const std::string& path) const {
  std::string lost;
  KeepOwnerAndMode(fd, like, lost);
  if (lost.empty()) return;
  flags_.Notice("korvex: " + std::string(name) + (name.empty() ? "" : " (") + path + (name.empty() ? "" : ")") +
                " changed its " + lost + " (user " + std::to_string(like.owner) + ", group " +
                std::to_string(like.group) + " before): only root may give a file to another user");
}

IoResult HostFiles::Create(std::string_view name, int& handle) {
  handle = -1;
  const Resolved r = drives_.Resolve(name);
  if (r.error != kOk) return r.error;
  // A trusted link to nothing is refused (path not found): creating it would
  // create whatever the link names, wherever that is.
  UntrustedLink refused;
  int fd = -1;
  if (const IoResult made = OpenTrusted(r.path, O_RDWR | O_CREAT | O_TRUNC | O_NONBLOCK, 0666, fd, &refused);
      made != kOk)
    return drives_.Refused(made, refused);
  if (const IoResult accepted = AcceptRegular(fd); accepted != kOk) return accepted;
  handle = fd;
  return kOk;
}

IoResult HostFiles::CreateNew(std::string_view name, int& handle) {
  handle = -1;
  const Resolved r = drives_.Resolve(name);
  if (r.error != kOk) return r.error;
  if (r.exists) return kFileExists;
  // The exclusive create is what lets only one of several workstations win.
  UntrustedLink refused;
  return drives_.Refused(CreateNewTrusted(r.path, handle, &refused), refused);
}

namespace {

// The read of ReadAt, with the first failing_tries system reads failing
// with EIO; inlined in both, since the plain read is made for every record.
[[gnu::always_inline]] inline IoResult ReadRetrying(int handle, std::int64_t offset, std::span<std::uint8_t> out,
                                                    std::size_t& got, int failing_tries) {
  got = 0;
  if (handle < 0) return kInvalidHandle;
  int failed = 0;
  while (got < out.size()) {
    ssize_t n = 0;
    if (failing_tries > 0) {
      --failing_tries;
      n = -1;
      errno = EIO;
    } else {
      n = pread(handle, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EIO && ++failed < kReadTries) continue;
    if (n < 0) return FromErrno(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return kOk;
}

}  // namespace

IoResult HostFiles::ReadAt(int handle, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got) {
  return ReadRetrying(handle, offset, out, got, 0);
}

IoResult HostFiles::ReadAtFailing(int handle, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got,
                                  int failing_tries) {
  return ReadRetrying(handle, offset, out, got, failing_tries);
}

IoResult HostFiles::WriteAt(int handle, std::int64_t offset, std::span<const std::uint8_t> data, std::size_t& put) {
  put = 0;
  if (handle < 0) return kInvalidHandle;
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

IoResult HostFiles::SizeOf(int handle, std::int64_t& bytes) {
  bytes = 0;
  struct stat st {};
  if (fstat(handle, &st) != 0) return FromErrno(errno);
  bytes = st.st_size;
  return kOk;
}

IoResult HostFiles::SizeOfName(std::string_view name, bool& exists, std::int64_t& bytes) const {
  exists = false;
  bytes = 0;
  const Resolved r = drives_.Resolve(name);
  if (r.error != kOk || !r.exists) return r.error;
  struct stat st {};
  if (stat(r.path.c_str(), &st) != 0) return FromErrno(errno);
  exists = true;
  bytes = st.st_size;
  return kOk;
}

IoResult HostFiles::Close(int handle) {
  if (handle < 0) return kInvalidHandle;
  if (close(handle) != 0) return FromErrno(errno);
  return kOk;
}

IoResult HostFiles::Flush(int handle) {
  if (handle < 0) return kInvalidHandle;
  if (fsync(handle) != 0) return FromErrno(errno);
  return kOk;
}

IoResult HostFiles::Truncate(int handle, std::int64_t bytes) {
  if (handle < 0) return kInvalidHandle;
  if (ftruncate(handle, static_cast<off_t>(bytes)) != 0) return FromErrno(errno);
  return kOk;
}

IoResult HostFiles::Delete(std::string_view name) {
  const Resolved r = drives_.Resolve(name);
  if (r.error != kOk) return r.error;
  if (!r.exists) return kFileNotFound;
  UntrustedLink refused;
  return drives_.Refused(RemoveTrusted(r.path, &refused), refused);
}

IoResult HostFiles::Rename(std::string_view from, std::string_view to) {
  const Resolved a = drives_.Resolve(from);
  if (a.error != kOk) return a.error;
  if (!a.exists) return kFileNotFound;
  const Resolved b = drives_.Resolve(to);
  if (b.error != kOk) return b.error;
  // DOS renames only within one drive and never over an existing file.
  if (!OnOneDrive(from, to)) return kNotSameDevice;
  if (b.exists) return kAccessDenied;
  UntrustedLink refused;
  return drives_.Refused(RenameTrusted(a.path, b.path, &refused), refused);
}

HostFiles::Beside HostFiles::ResolveBeside(std::string_view file) const {
  Beside b;
  const Resolved r = drives_.Resolve(file);
  if (r.error != kOk) {
    b.error = r.error;
    return b;
  }
  // A trusted link is followed to the file it finally names; the walk gives
  // that file's absolute path.
  UntrustedLink refused;
  const Place p = Locate(r.path, true, &refused);
  if (p.error != kOk) {
    b.error = drives_.Refused(p.error, refused);
    return b;
  }
  // A link that leads nowhere has no place for a replacement.
  if (r.exists && !p.exists) {
    b.error = kFileNotFound;
    return b;
  }
  b.exists = p.exists;
  if (p.exists) b.ownership = OwnershipOf(p.st);
  const std::string& target = p.path;
  const std::size_t cut = target.rfind('/');
  b.dir = cut == std::string::npos ? "." : cut == 0 ? "/" : target.substr(0, cut);
  b.leaf = cut == std::string::npos ? target : target.substr(cut + 1);
  return b;
}

IoResult HostFiles::CreateBeside(std::string_view file, std::string_view temp, int& handle) {
  handle = -1;
  const Replacement where = ReplacementOf(file, temp);
  if (where.error != kOk) return where.error;
  // Whatever is there under the temporary file's name, a file left by an
  // interrupted run or a link that someone put there, is removed as a name
  // (never what a link points to), and the file is made anew, exclusively.
  UntrustedLink refused;
  if (const IoResult r = RemoveTrusted(where.temp, &refused); r != kOk && r != kFileNotFound)
    return drives_.Refused(r, refused);
  if (const IoResult r = CreateNewTrusted(where.temp, handle, &refused); r != kOk) return drives_.Refused(r, refused);
  // It takes the owner, group and mode of the file it will replace.
  const Beside b = ResolveBeside(file);
  if (b.error == kOk && b.exists) KeepOwnerOf(handle, b.ownership, file, where.target);
  return kOk;
}

Replacement HostFiles::ReplacementOf(std::string_view file, std::string_view temp) const {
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
  r.target = JoinPath(b.dir, b.leaf);
  return r;
}

IoResult HostFiles::ReplaceByRename(std::string_view temp, std::string_view file) {
  const Replacement where = ReplacementOf(file, temp);
  if (where.error != kOk) return where.error;
  // rename(2) swaps the directory entry at once: there is no moment without
  // a file of that name.
  UntrustedLink refused;
  return drives_.Refused(RenameTrusted(where.temp, where.target, &refused), refused);
}

IoResult HostFiles::FlushDirectory(std::string_view file) {
  const Beside b = ResolveBeside(file);
  if (b.error != kOk) return b.error;
  UntrustedLink refused;
  int fd = -1;
  if (const IoResult r = OpenDirectoryTrusted(b.dir, fd, &refused); r != kOk) return drives_.Refused(r, refused);
  const int result = fsync(fd);
  const int error = errno;
  close(fd);
  return result == 0 ? kOk : FromErrno(error);
}

IoResult HostFiles::SetAttributes(std::string_view name, std::uint8_t) {
  const Resolved r = drives_.Resolve(name);
  if (r.error != kOk) return r.error;
  return r.exists ? kOk : kFileNotFound;
}

std::optional<std::uint64_t> HostFiles::FreeSpace(char drive) const {
  const std::string& dir = drive == 0 ? drives_.CurrentDirectory() : drives_.DriveDirectory(drive);
  if (dir.empty()) return std::nullopt;
  if (free_space_) return free_space_;
  struct statvfs st {};
  if (statvfs(dir.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

IoResult HostFiles::LockOpenFile(int handle) {
  if (handle < 0) return kInvalidHandle;
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however long the file grows
  if (fcntl(handle, F_OFD_SETLK, &whole) == 0) return kOk;
  if (errno == EAGAIN || errno == EACCES) return kAccessDenied;
  return FromErrno(errno);
}

bool HostFiles::SameFile(std::string_view name, int handle) const {
  const Resolved r = drives_.Resolve(name);
  if (r.error != kOk || !r.exists) return false;
  const Place p = Locate(r.path, true, nullptr);
  struct stat open_file {};
  return p.error == kOk && p.exists && fstat(handle, &open_file) == 0 && open_file.st_dev == p.st.st_dev &&
         open_file.st_ino == p.st.st_ino;
}

bool HostFiles::ReadHead(int handle, std::span<std::uint8_t> out, std::size_t& got) const {
  got = 0;
  const ssize_t n = pread(handle, out.data(), out.size(), 0);
  if (n < 0) return false;
  got = static_cast<std::size_t>(n);
  return true;
}

void HostFiles::CloseLockFile(int handle) { close(handle); }

void HostFiles::Describe(int, const changes::FileLayout*) {}

IoResult HostFiles::WillChange(std::string_view) { return kOk; }

}  // namespace korvex::dos
