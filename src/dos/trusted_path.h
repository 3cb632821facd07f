// Host paths walked component by component on open directory descriptors,
// following a symbolic link only when it is trusted: the link belongs to the
// running user or to root, or the link's owner also owns what it points to.
// The decision and the open act on the same objects (openat with
// O_PATH|O_NOFOLLOW for each part, readlinkat for a link), so that a link
// put in place between a check and an open is never followed.
#pragma once

#include <sys/stat.h>

#include <string>

#include "dos/io_result.h"

namespace korvex::dos {

// A descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(-1); }
  Fd(Fd&& o) noexcept : fd_(o.Release()) {}
  Fd& operator=(Fd&& o) noexcept {
    Reset(o.Release());
    return *this;
  }
  int get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd);

 private:
  int fd_ = -1;
};

// A link that was not followed: its path and the user it belongs to.
struct UntrustedLink {
  std::string path;
  unsigned owner = 0;
};

// Where a path leads: the directory that holds its last part, open, and
// that part's name there. exists tells whether the last part is there (as
// itself, a link when it was not followed); st is its lstat then. through_link
// is set when a followed link led to it.
struct Place {
  IoResult error = kOk;
  Fd dir;
  std::string leaf;  // empty for the root directory
  std::string path;  // absolute, every followed link resolved
  bool exists = false;
  bool through_link = false;
  struct stat st {};
};

// Walks path (relative to the current directory, or absolute); the last part
// is followed when it is a trusted link and follow_last is set. An untrusted
// link gives kAccessDenied and is described in refused (when given).
Place Locate(const std::string& path, bool follow_last, UntrustedLink* refused);

// Opens what path leads to with flags (O_NOFOLLOW and O_CLOEXEC are added):
// the last part as Locate(path, true) finds it. A trusted link to nothing is
// kPathNotFound for a create (O_CREAT) and kFileNotFound otherwise.
IoResult OpenTrusted(const std::string& path, int flags, mode_t mode, int& fd, UntrustedLink* refused);
// Creates the file path names, exclusively and without following a link at
// its name (kFileExists when anything is there); the directories on the way
// are walked as Locate walks them.
IoResult CreateNewTrusted(const std::string& path, int& fd, UntrustedLink* refused);
// Removes the name path ends in (a link is removed, never what it points
// to); kAccessDenied for a directory.
IoResult RemoveTrusted(const std::string& path, UntrustedLink* refused);
// Renames the name from over the name to, in one step; neither is followed.
IoResult RenameTrusted(const std::string& from, const std::string& to, UntrustedLink* refused);
// Opens the directory path leads to, for reading its entries, fsync or fchdir.
IoResult OpenDirectoryTrusted(const std::string& path, int& fd, UntrustedLink* refused);
// The absolute path of path with every trusted link resolved, of its
// directory plus its name when it does not exist.
IoResult CanonicalPath(const std::string& path, std::string& out, UntrustedLink* refused);

Ownership OwnershipOf(const struct stat& st);
// Copies the owner, group and mode of like onto the file open on fd, as far
// as this process may: what could not be kept is named in lost ("owner",
// "group" or "owner and group"); empty when all was kept.
void KeepOwnerAndMode(int fd, const Ownership& like, std::string& lost);

}  // namespace korvex::dos
