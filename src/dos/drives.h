// Drives and DOS names: drive letters map to host directories, and a DOS
// name such as C:M--JOURN.QDF is found there case-insensitively, as DOS
// would; new files get upper-case names.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "dos/io_result.h"

namespace korvex::dos {

class RunFlags;
struct UntrustedLink;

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

// The last part of a DOS name: after the drive and any directories.
std::string_view LastPart(std::string_view name);
// dir and name joined by one separator.
std::string JoinPath(const std::string& dir, std::string_view name);
// The host path of the entry leaf in dir, found as names are found.
std::string EntryIn(const std::string& dir, std::string_view leaf);

// The host path of a DOS name: error is 15 for a bad or unmapped drive
// letter and 3 when a directory on the way does not exist; exists tells
// whether the final entry was found.
struct Resolved {
  IoResult error = kOk;
  bool exists = false;
  std::string path;
};

class Drives {
 public:
  // Every drive letter names current_dir, which is also where names without
  // a drive are found. A link not followed while listing is noticed in flags.
  Drives(std::string current_dir, const RunFlags& flags);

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
  // in that directory.
  Resolved Resolve(std::string_view name) const;
  // The absolute host path that name stands for, for messages: the resolved
  // path, or where the file would be when a directory on the way is
  // missing; empty for a bad or unmapped drive.
  std::string HostPath(std::string_view name) const;

  // The line for a link a walk did not follow, noticed for the run's end.
  void NoteUntrusted(const UntrustedLink& link) const;
  // r, after noticing link when it is why r is access denied.
  IoResult Refused(IoResult r, const UntrustedLink& link) const;
  const RunFlags& Flags() const { return flags_; }

 private:
  std::string current_dir_;
  std::array<std::string, 26> drives_;
  const RunFlags& flags_;
};

}  // namespace korvex::dos
