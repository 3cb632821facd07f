#include "dos/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dos/run_flags.h"
#include "dos/trusted_path.h"

namespace korvex::dos {

namespace {

std::string UpperName(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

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
  int fd = -1;
  if (OpenDirectoryTrusted(dir, fd, nullptr) != kOk) return {};
  struct stat st {};
  if (fstatat(fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || name == "." || name == "..") {
    close(fd);
    return name == "." || name == ".." ? std::string() : std::string(name);
  }
  const std::string wanted = UpperName(name);
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return {};
  }
  std::string found;
  while (dirent* e = readdir(d)) {
    const std::string_view entry = e->d_name;
    if ((found.empty() || entry < found) && UpperName(entry) == wanted) found = entry;
  }
  closedir(d);
  return found;
}

// Only a regular file is a file to the program: a directory, a FIFO, a
// socket or a device under a file's name is refused with access denied.
// Files are opened without waiting (a FIFO would wait for a writer) and then
// read and written with waiting as usual. fd is closed when it is refused.
}  // namespace

std::string_view LastPart(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
  const std::size_t cut = name.find_last_of("\\/");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

std::string EntryIn(const std::string& dir, std::string_view leaf) {
  const std::string entry = FindEntry(dir, leaf);
  return Join(dir, entry.empty() ? UpperName(leaf) : entry);
}

namespace {

bool IsDirectory(const std::string& path) {
  const Place p = Locate(path, true, nullptr);
  return p.error == kOk && p.exists && S_ISDIR(p.st.st_mode);
}

}  // namespace

bool DirectoryExists(const std::string& path) { return IsDirectory(path); }

bool SameDosPlace(const std::string& a, const std::string& b) {
  const std::size_t cut = a.rfind('/');
  return cut != std::string::npos && b.rfind('/') == cut && a.compare(0, cut, b, 0, cut) == 0 &&
         UpperName(a.substr(cut)) == UpperName(b.substr(cut));
}

bool OnOneDrive(std::string_view from, std::string_view to) {
  const auto drive_of = [](std::string_view n) { return n.size() >= 2 && n[1] == ':' ? n[0] & ~0x20 : 0; };
  return drive_of(from) == drive_of(to) || drive_of(to) == 0;
}

namespace {

// The system's words for a failed walk to a directory.
std::string SystemReason(IoResult r) {
  switch (r) {
    case kFileNotFound:
    case kPathNotFound: return std::strerror(ENOENT);
    case kAccessDenied: return std::strerror(EACCES);
    default: return ErrorText(r);
  }
}

}  // namespace

std::string UntrustedLinkLine(const UntrustedLink& link) {
  std::string user = std::to_string(link.owner);
  std::array<char, 4096> buf{};
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(link.owner, &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr)
    user = std::string(found->pw_name) + " (" + user + ")";
  return "the symbolic link " + link.path + " belongs to " + user +
         ", who does not own what it points to: not followed (access denied)";
}

std::string ChangeDirectory(const std::string& path) {
  // Entered through the descriptor the walk opened: never by the path again.
  UntrustedLink refused;
  int fd = -1;
  const IoResult r = OpenDirectoryTrusted(path, fd, &refused);
  if (r == kAccessDenied && !refused.path.empty()) return UntrustedLinkLine(refused);
  if (r != kOk) return SystemReason(r);
  const int entered = fchdir(fd);
  const int error = errno;
  close(fd);
  return entered == 0 ? std::string() : std::strerror(error);
}

std::string MakeDirectory(const std::string& path) {
  UntrustedLink refused;
  const Place p = Locate(path, true, &refused);
  if (p.error == kAccessDenied && !refused.path.empty()) return UntrustedLinkLine(refused);
  if (p.error != kOk) return SystemReason(p.error);
  if (p.exists) return S_ISDIR(p.st.st_mode) ? std::string() : std::strerror(EEXIST);
  if (p.through_link) return std::strerror(ENOENT);
  if (mkdirat(p.dir.get(), p.leaf.c_str(), 0777) == 0) return {};
  return std::strerror(errno);
}
std::string JoinPath(const std::string& dir, std::string_view name) { return Join(dir, name); }

Drives::Drives(std::string current_dir, const RunFlags& flags) : current_dir_(std::move(current_dir)), flags_(flags) {
  drives_.fill(current_dir_);
}

bool Drives::MapDrive(char letter, std::string dir) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return false;
  drives_[static_cast<std::size_t>(letter - 'A')] = std::move(dir);
  return true;
}

const std::string& Drives::DriveDirectory(char letter) const {
  static const std::string none;
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return none;
  return drives_[static_cast<std::size_t>(letter - 'A')];
}

IoResult Drives::ListDrive(char letter, std::vector<std::string>& names) const {
  names.clear();
  const std::string& dir = DriveDirectory(letter);
  if (dir.empty()) return kInvalidDrive;
  UntrustedLink refused;
  int fd = -1;
  if (const IoResult r = OpenDirectoryTrusted(dir, fd, &refused); r != kOk) {
    if (!refused.path.empty()) NoteUntrusted(refused);
    return r;
  }
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return FromErrno(errno);
  }
  while (dirent* e = readdir(d)) {
    struct stat st {};
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      const Place p = Locate(Join(dir, e->d_name), true, nullptr);
      if (p.error != kOk || !p.exists) continue;
      st = p.st;
    }
    if (S_ISREG(st.st_mode)) names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return kOk;
}

Resolved Drives::Resolve(std::string_view name) const {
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
  if (last.empty()) {
    r.error = kFileNotFound;
    r.path = dir;
    return r;
  }
  const std::string entry = FindEntry(dir, last);
  r.exists = !entry.empty();
  r.path = Join(dir, r.exists ? entry : UpperName(last));
  return r;
}

std::string Drives::HostPath(std::string_view name) const {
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
  std::array<char, 4096> cwd{};
  if (getcwd(cwd.data(), cwd.size()) == nullptr) return path;
  return Join(cwd.data(), path);
}

IoResult Drives::Refused(IoResult r, const UntrustedLink& link) const {
  if (r == kAccessDenied && !link.path.empty()) NoteUntrusted(link);
  return r;
}

void Drives::NoteUntrusted(const UntrustedLink& link) const { flags_.Notice("korvex: " + UntrustedLinkLine(link)); }

}  // namespace korvex::dos
