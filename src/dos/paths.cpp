// Files by host path: the program's own files beside the data (the undo
// file, the report file) and the files an undo puts back.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "dos/dos.h"

namespace korvex::dos {

namespace {

// The result is never empty: "A.DBF" gives ".", "/A.DBF" gives "/" and "/data/A.DBF" gives
// "/data".
std::string DirectoryOf(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

std::string LeafOf(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

IoResult Dos::OpenPath(const std::string& path, bool writable, int& handle) {
  handle = -1;
  IoResult e = kOk;
  if (Faulted(e)) return e;
  return OpenHost(path, writable, handle);
}

// O_EXCL makes an existing name an error instead of truncating the file, and UndoWriter::Create
// relies on that to leave an earlier undo file alone.
IoResult Dos::CreateNewPath(const std::string& path, int& handle) {
  handle = -1;
  IoResult e = kOk;
  if (Faulted(e)) return e;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return FromErrno(errno);
  handle = fd;
  return kOk;
}

// A missing file is an answer, not a failure: kOk with exists false and bytes 0.
IoResult Dos::StatPath(const std::string& path, bool& exists, std::int64_t& bytes) {
  exists = false;
  bytes = 0;
  IoResult e = kOk;
  if (Faulted(e)) return e;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? kOk : FromErrno(errno);
  exists = true;
  bytes = st.st_size;
  return kOk;
}

// AT_EACCESS asks for the effective user and group, which an open would use, instead of the real
// ones.
IoResult Dos::CheckWritable(const std::string& path) {
  IoResult e = kOk;
  if (Faulted(e)) return e;
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return FromErrno(errno);
  return kOk;
}

IoResult Dos::DeletePath(const std::string& path) {
  IoResult e = kOk;
  if (Faulted(e)) return e;
  if (unlink(path.c_str()) != 0) return FromErrno(errno);
  return kOk;
}

// The temporary file lies in the target's own directory, so that RenamePath can swap it in within
// one file system. For /data/A.DBF it is /data/.A.DBF.korvex-new. On kOk the caller owns the
// handle and must rename or delete temp.
IoResult Dos::CreateBesidePath(const std::string& path, std::string& temp, std::string& target, int& handle) {
  handle = -1;
  IoResult e = kOk;
  if (Faulted(e)) return e;
  target = path;
  struct stat st {};
  mode_t mode = 0666;
  if (lstat(path.c_str(), &st) == 0) {
    // A rename onto the link would replace the link and leave the file behind it as it was, so the
    // target becomes the real file. A dangling link ends in an error.
    if (S_ISLNK(st.st_mode)) {
      char real[PATH_MAX];
      if (realpath(path.c_str(), real) == nullptr) return FromErrno(errno);
      target = real;
    }
    if (stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  }
  // A temporary file left by an interrupted replacement is this program's
  // own and is replaced.
  temp = DirectoryOf(target) + "/." + LeafOf(target) + ".korvex-new";
  const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return FromErrno(errno);
  if (fchmod(fd, mode) != 0) {
    // close and unlink may change errno, so the cause is saved first.
    const int error = errno;
    close(fd);
    unlink(temp.c_str());
    return FromErrno(error);
  }
  handle = fd;
  return kOk;
}

IoResult Dos::RenamePath(const std::string& from, const std::string& to) {
  IoResult e = kOk;
  if (Faulted(e)) return e;
  if (rename(from.c_str(), to.c_str()) != 0) return FromErrno(errno);
  return kOk;
}

// Flushing a file does not cover its name; a created, renamed or deleted entry needs its directory
// flushed too.
IoResult Dos::FlushDirectoryOf(const std::string& path) {
  IoResult e = kOk;
  if (Faulted(e)) return e;
  const int fd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  const int result = fsync(fd);
  const int error = errno;
  close(fd);
  return result == 0 ? kOk : FromErrno(error);
}

// A file that does not exist yet cannot be resolved itself, so its directory is resolved and the
// leaf added. If that fails too, the path is only made absolute as text, with links and dots left
// in.
std::string Dos::AbsolutePath(const std::string& path) const {
  char real[PATH_MAX];
  if (realpath(path.c_str(), real) != nullptr) return real;
  const std::string dir = DirectoryOf(path);
  if (realpath(dir.c_str(), real) != nullptr) {
    const std::string d = real;
    return (d == "/" ? "" : d) + "/" + LeafOf(path);
  }
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace korvex::dos
