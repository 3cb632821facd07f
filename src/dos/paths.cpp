// Files by host path: the program's own files beside the data (the undo
// file, the report file) and the files an undo puts back.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "dos/drives.h"
#include "dos/host_files.h"
#include "dos/trusted_path.h"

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

IoResult HostFiles::OpenPath(const std::string& path, bool writable, int& handle) {
  handle = -1;
  return OpenHost(path, writable, handle);
}

IoResult HostFiles::CreateNewPath(const std::string& path, int& handle) {
  handle = -1;
  UntrustedLink refused;
  return drives_.Refused(CreateNewTrusted(path, handle, &refused), refused);
}

IoResult HostFiles::StatPath(const std::string& path, bool& exists, std::int64_t& bytes) {
  exists = false;
  bytes = 0;
  UntrustedLink refused;
  const Place p = Locate(path, true, &refused);
  // A directory on the way that is missing: no file there.
  if (p.error == kPathNotFound) return kOk;
  if (p.error != kOk) return drives_.Refused(p.error, refused);
  exists = p.exists;
  bytes = p.exists ? p.st.st_size : 0;
  return kOk;
}

bool HostFiles::PrivateFile(int handle) const {
  struct stat st {};
  if (fstat(handle, &st) != 0) return false;
  return (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

IoResult HostFiles::CheckWritable(const std::string& path) {
  UntrustedLink refused;
  const Place p = Locate(path, true, &refused);
  if (p.error != kOk) return drives_.Refused(p.error, refused);
  if (!p.exists) return kFileNotFound;
  if (faccessat(p.dir.get(), p.leaf.empty() ? "." : p.leaf.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
    return FromErrno(errno);
  return kOk;
}

IoResult HostFiles::DeletePath(const std::string& path) {
  UntrustedLink refused;
  return drives_.Refused(RemoveTrusted(path, &refused), refused);
}

IoResult HostFiles::CreateBesidePath(const std::string& path, std::string& temp, std::string& target, int& handle) {
  handle = -1;
  // The name itself is replaced: a link found there now is not followed
  // (the directories on the way are walked through trusted links only).
  UntrustedLink refused;
  const Place p = Locate(path, false, &refused);
  if (p.error != kOk) return drives_.Refused(p.error, refused);
  if (p.leaf.empty()) return kAccessDenied;
  target = p.path;
  // Whatever is under the temporary file's name, this program's own file
  // left by an interrupted replacement or a link put there, is removed as a
  // name and the file made anew, exclusively.
  temp = DirectoryOf(target) + "/." + LeafOf(target) + ".korvex-new";
  if (const IoResult r = RemoveTrusted(temp, &refused); r != kOk && r != kFileNotFound)
    return drives_.Refused(r, refused);
  if (const IoResult r = CreateNewTrusted(temp, handle, &refused); r != kOk) return drives_.Refused(r, refused);
  // The file put back keeps the owner, group and mode of the file it replaces.
  if (p.exists && S_ISREG(p.st.st_mode)) KeepOwnerOf(handle, OwnershipOf(p.st), "", target);
  return kOk;
}

IoResult HostFiles::RenamePath(const std::string& from, const std::string& to) {
  UntrustedLink refused;
  return drives_.Refused(RenameTrusted(from, to, &refused), refused);
}

IoResult HostFiles::FlushDirectoryOf(const std::string& path) {
  UntrustedLink refused;
  int fd = -1;
  if (const IoResult r = OpenDirectoryTrusted(DirectoryOf(path), fd, &refused); r != kOk)
    return drives_.Refused(r, refused);
  const int result = fsync(fd);
  const int error = errno;
  close(fd);
  return result == 0 ? kOk : FromErrno(error);
}

std::string HostFiles::AbsolutePath(const std::string& path) const {
  std::string out;
  if (CanonicalPath(path, out, nullptr) == kOk) return out;
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace korvex::dos
