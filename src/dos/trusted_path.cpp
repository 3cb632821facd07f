#include "dos/trusted_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>
#include <vector>

namespace korvex::dos {

void Fd::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

namespace {

// As the kernel allows in one path.
constexpr int kMostLinks = 40;

// Puts the parts of path on todo so that the first part is taken first
// (todo's back); empty parts and "." are dropped.
void Push(std::vector<std::string>& todo, std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    const std::size_t cut = path.find('/');
    const std::string_view part = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    if (!part.empty() && part != ".") parts.emplace_back(part);
  }
  todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

std::string PathOf(const std::vector<std::string>& dirs) {
  std::string out;
  for (const std::string& d : dirs) out += "/" + d;
  return out.empty() ? "/" : out;
}

std::string PathOf(const std::vector<std::string>& dirs, const std::string& leaf) {
  const std::string dir = PathOf(dirs);
  return dir == "/" ? dir + leaf : dir + "/" + leaf;
}

Place Walk(const std::string& path, bool follow_last, UntrustedLink* refused, int depth);

// A link whose owner is not the running user or root is followed only when
// that owner also owns what it points to.
bool Trusted(const struct stat& link, const std::string& here, const std::string& target, int depth) {
  if (link.st_uid == geteuid() || link.st_uid == 0) return true;
  if (depth >= kMostLinks) return false;
  const std::string to = !target.empty() && target[0] == '/' ? target : (here == "/" ? "" : here) + "/" + target;
  const Place p = Walk(to, true, nullptr, depth + 1);
  return p.error == kOk && p.exists && p.st.st_uid == link.st_uid;
}

Place Walk(const std::string& path, bool follow_last, UntrustedLink* refused, int depth) {
  Place p;
  std::vector<std::string> dirs;
  Fd dir;
  const auto from_root = [&] {
    dir.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    dirs.clear();
  };
  if (!path.empty() && path[0] == '/') {
    from_root();
  } else {
    dir.Reset(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) {
      Push(dirs, cwd);
      std::reverse(dirs.begin(), dirs.end());
    }
  }
  if (dir.get() < 0) {
    p.error = FromErrno(errno);
    return p;
  }
  std::vector<std::string> todo;
  Push(todo, path);
  int links = 0;
  bool last_from_link = false;
  while (!todo.empty()) {
    const std::string part = std::move(todo.back());
    todo.pop_back();
    const bool last = todo.empty();
    if (part == "..") {
      Fd up(openat(dir.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (up.get() < 0) {
        p.error = FromErrno(errno);
        return p;
      }
      dir = std::move(up);
      if (!dirs.empty()) dirs.pop_back();
      continue;
    }
    Fd next(openat(dir.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      const int error = errno;
      if (error == ENOENT && last) {
        p.dir = std::move(dir);
        p.leaf = part;
        p.path = PathOf(dirs, part);
        p.through_link = last_from_link;
        return p;
      }
      p.error = error == ENOENT ? kPathNotFound : FromErrno(error);
      return p;
    }
    struct stat st {};
    if (fstat(next.get(), &st) != 0) {
      p.error = FromErrno(errno);
      return p;
    }
    if (S_ISLNK(st.st_mode) && (!last || follow_last)) {
      char target[PATH_MAX];
      const ssize_t n = ++links > kMostLinks ? -1 : readlinkat(next.get(), "", target, sizeof target - 1);
      if (n <= 0) {
        p.error = kPathNotFound;
        return p;
      }
      const std::string to(target, static_cast<std::size_t>(n));
      if (!Trusted(st, PathOf(dirs), to, depth)) {
        if (refused != nullptr) *refused = UntrustedLink{PathOf(dirs, part), static_cast<unsigned>(st.st_uid)};
        p.error = kAccessDenied;
        return p;
      }
      if (to[0] == '/') from_root();
      if (last) last_from_link = true;
      Push(todo, to);
      continue;
    }
    if (last) {
      p.dir = std::move(dir);
      p.leaf = part;
      p.path = PathOf(dirs, part);
      p.exists = true;
      p.through_link = last_from_link;
      p.st = st;
      return p;
    }
    if (!S_ISDIR(st.st_mode)) {
      p.error = kPathNotFound;
      return p;
    }
    dir = std::move(next);
    dirs.push_back(part);
  }
  // The path ends in a directory reached by "..", a link or nothing at all.
  p.path = PathOf(dirs);
  p.exists = fstat(dir.get(), &p.st) == 0;
  p.through_link = last_from_link;
  p.dir = std::move(dir);
  return p;
}

const char* LeafOf(const Place& p) { return p.leaf.empty() ? "." : p.leaf.c_str(); }

}  // namespace

Place Locate(const std::string& path, bool follow_last, UntrustedLink* refused) {
  return Walk(path, follow_last, refused, 0);
}

IoResult OpenTrusted(const std::string& path, int flags, mode_t mode, int& fd, UntrustedLink* refused) {
  fd = -1;
  // A link put at the last part after the walk makes the open fail (ELOOP);
  // the walk is then made again and decides on that link.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const Place p = Locate(path, true, refused);
    if (p.error != kOk) return p.error;
    if (!p.exists && p.through_link) return (flags & O_CREAT) != 0 ? kPathNotFound : kFileNotFound;
    if (!p.exists && (flags & O_CREAT) == 0) return kFileNotFound;
    const int opened = openat(p.dir.get(), LeafOf(p), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (opened >= 0) {
      fd = opened;
      return kOk;
    }
    if (errno != ELOOP) return FromErrno(errno);
  }
  return kAccessDenied;
}

IoResult CreateNewTrusted(const std::string& path, int& fd, UntrustedLink* refused) {
  fd = -1;
  const Place p = Locate(path, false, refused);
  if (p.error != kOk) return p.error;
  if (p.exists) return kFileExists;
  const int made = openat(p.dir.get(), LeafOf(p), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  // A create that finds no such file or directory misses its directory.
  if (made < 0) return errno == ENOENT ? kPathNotFound : FromErrno(errno);
  fd = made;
  return kOk;
}

IoResult RemoveTrusted(const std::string& path, UntrustedLink* refused) {
  const Place p = Locate(path, false, refused);
  if (p.error != kOk) return p.error;
  if (!p.exists) return kFileNotFound;
  if (p.leaf.empty() || S_ISDIR(p.st.st_mode)) return kAccessDenied;
  if (unlinkat(p.dir.get(), p.leaf.c_str(), 0) != 0) return FromErrno(errno);
  return kOk;
}

IoResult RenameTrusted(const std::string& from, const std::string& to, UntrustedLink* refused) {
  const Place a = Locate(from, false, refused);
  if (a.error != kOk) return a.error;
  if (!a.exists) return kFileNotFound;
  const Place b = Locate(to, false, refused);
  if (b.error != kOk) return b.error;
  if (a.leaf.empty() || b.leaf.empty()) return kAccessDenied;
  if (renameat(a.dir.get(), a.leaf.c_str(), b.dir.get(), b.leaf.c_str()) != 0) return FromErrno(errno);
  return kOk;
}

IoResult OpenDirectoryTrusted(const std::string& path, int& fd, UntrustedLink* refused) {
  fd = -1;
  const Place p = Locate(path, true, refused);
  if (p.error != kOk) return p.error;
  if (!p.exists) return kPathNotFound;
  const int opened = openat(p.dir.get(), LeafOf(p), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (opened < 0) return errno == ENOTDIR ? kPathNotFound : FromErrno(errno);
  fd = opened;
  return kOk;
}

IoResult CanonicalPath(const std::string& path, std::string& out, UntrustedLink* refused) {
  const Place p = Locate(path, true, refused);
  if (p.error != kOk) return p.error;
  out = p.path;
  return kOk;
}

Ownership OwnershipOf(const struct stat& st) {
  return Ownership{static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid),
                   static_cast<unsigned>(st.st_mode & 07777)};
}

void KeepOwnerAndMode(int fd, const Ownership& like, std::string& lost) {
  lost.clear();
  struct stat now {};
  if (fstat(fd, &now) != 0) return;
  const uid_t uid = like.owner;
  const gid_t gid = like.group;
  if ((now.st_uid != uid || now.st_gid != gid) && fchown(fd, uid, gid) != 0) {
    // Not root: the group at least, when this user belongs to it.
    if (now.st_gid != gid && fchown(fd, static_cast<uid_t>(-1), gid) != 0) {
      // Neither; what is left is said below.
    }
    if (fstat(fd, &now) != 0) return;
    const bool owner = now.st_uid != uid;
    const bool group = now.st_gid != gid;
    lost = owner && group ? "owner and group" : owner ? "owner" : group ? "group" : "";
  }
  // After the owner: a change of owner clears the set-user-ID bits.
  if (fchmod(fd, static_cast<mode_t>(like.mode)) != 0) {
    // The mode stays as the umask made it; nothing more can be done here.
  }
}

}  // namespace korvex::dos
