// Whether a file left by an interrupted run holds whole records: each record
// either as it was, or as the writes of the run left it. A job changes a
// record by writing the whole record, one link field erased at a time, so a
// record met halfway may have some of its changed fields erased and others
// not; but no field is ever half written, and no byte outside the changed
// fields moves.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "notes/note_files.h"
#include "schedule/entry_database.h"
#include "support/dir_snapshot.h"

namespace korvex::test {

struct DataFile {
  std::string name;
  std::size_t record_size;
  // The 16-bit fields of records 1 and up that a job changes one by one;
  // record 0 and every other byte change only all at once.
  std::vector<std::size_t> fields;
};

inline DataFile EntryFileRecords(std::string name) {
  DataFile f{std::move(name), kEntryRecordSize, {kPrimaryLinkOffset}};
  for (int j = 1; j <= kReminderSlots; ++j) f.fields.push_back(ReminderLinkOffset(j));
  for (int k = 1; k <= kRemarkSlots; ++k) f.fields.push_back(RemarkLinkOffset(k));
  return f;
}

inline DataFile NoteFileRecords(std::string name) {
  DataFile f{std::move(name), kNoteRecordSize, {}};
  for (int k = 1; k <= kPortionLinkCount; ++k) f.fields.push_back(PortionLinkOffset(k));
  return f;
}

inline const DataFile* FindDataFile(const std::vector<DataFile>& files, std::string_view name) {
  for (const DataFile& f : files)
    if (f.name == name) return &f;
  return nullptr;
}

inline std::vector<std::string> NamesOf(const Snapshot& s) {
  std::vector<std::string> names;
  for (const auto& entry : s) names.push_back(entry.first);
  return names;
}

// True when every record of now is that of old or of done (a run's end), or,
// for records 1 and up, has each of the file's fields from one of the two and
// every other byte as both have it.
inline bool RecordsOldOrNew(const DataFile& f, const Bytes& old, const Bytes& now, const Bytes& done) {
  if (now.size() != old.size() || done.size() != old.size()) return false;
  const std::size_t size = f.record_size;
  for (std::size_t start = 0; start < old.size(); start += size) {
    const std::size_t end = std::min(start + size, old.size());
    const auto same = [&](const Bytes& a, const Bytes& b) {
      return std::equal(a.begin() + static_cast<std::ptrdiff_t>(start), a.begin() + static_cast<std::ptrdiff_t>(end),
                        b.begin() + static_cast<std::ptrdiff_t>(start));
    };
    if (same(now, old) || same(now, done)) continue;
    if (start == 0 || end - start < size) return false;
    std::vector<bool> in_field(size, false);
    for (std::size_t at : f.fields) {
      in_field[at] = in_field[at + 1] = true;
      const auto field = [&](const Bytes& b) { return b[start + at] | (b[start + at + 1] << 8); };
      if (field(now) != field(old) && field(now) != field(done)) return false;
    }
    for (std::size_t o = 0; o < size; ++o)
      if (!in_field[o] && (now[start + o] != old[start + o] || now[start + o] != done[start + o])) return false;
  }
  return true;
}

// The files of the passes of a job, in order, after a Ctrl+Break: a pass
// writes only directly to the screen, so one that the break falls into runs
// to its end and the ones after it do not start. Each file is therefore
// wholly as it was or wholly as a full run leaves it, and once one is not
// finished, none after it has changed. An empty text when that holds,
// otherwise what does not.
inline std::string PassesWholeInOrder(const std::vector<std::vector<std::string>>& passes, const Snapshot& old,
                                      const Snapshot& now, const Snapshot& done) {
  bool stopped = false;
  for (const auto& pass : passes) {
    for (const std::string& name : pass) {
      const Bytes* o = FileIn(old, name);
      const Bytes* n = FileIn(now, name);
      const Bytes* d = FileIn(done, name);
      if (o == nullptr || n == nullptr || d == nullptr) return name + " is missing";
      if (stopped && *n != *o) return name + " changed after a pass that did not finish";
      if (*n != *o && *n != *d) return name + " is half repaired";
      if (*n != *d) stopped = true;
    }
  }
  return {};
}

}  // namespace korvex::test
