// Every file of a directory with its bytes, taken before and after a run to
// show what the run created, removed or changed.
#pragma once

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace korvex::test {

using Snapshot = std::map<std::string, Bytes>;

inline Snapshot SnapshotOf(const TempDir& dir) {
  Snapshot s;
  for (const std::string& name : dir.Names()) s[name] = dir.Read(name);
  return s;
}

// The file of a snapshot, or nothing when it is not there.
inline const Bytes* FileIn(const Snapshot& s, std::string_view name) {
  const auto it = s.find(std::string(name));
  return it == s.end() ? nullptr : &it->second;
}

// True when after holds the same names as before, and each file the same
// bytes, apart from the files named in changed.
inline bool SameApartFrom(const Snapshot& before, const Snapshot& after, std::span<const std::string_view> changed) {
  if (before.size() != after.size()) return false;
  for (const auto& [name, bytes] : before) {
    const Bytes* now = FileIn(after, name);
    if (now == nullptr) return false;
    if (std::find(changed.begin(), changed.end(), name) != changed.end()) continue;
    if (*now != bytes) return false;
  }
  return true;
}

}  // namespace korvex::test
