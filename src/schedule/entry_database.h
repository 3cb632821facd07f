// The Schedule and Log entry databases: the layout of their four record files
// and the open files of the current one, with the entry buffer and the loaded
// indexes. The files live in an EntryDatabase of the job that uses them; it
// flushes what was written and closes everything when the job ends, also on a
// run-time stop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/bytes.h"
#include "common/record_file.h"
#include "common/session_state.h"

namespace korvex {

inline constexpr std::size_t kEntryRecordSize = 119;
inline constexpr std::size_t kEntryIndexSize = 16360;
inline constexpr std::size_t kRemarkRecordSize = 80;
inline constexpr std::size_t kRemarkIndexSize = 15000;
inline constexpr int kEntrySlots = 8180;
inline constexpr int kReminderSlots = 4;
inline constexpr int kRemarkSlots = 17;

// Fields of an EntryRecord.
inline constexpr std::size_t kPrimaryLinkOffset = 0;
inline constexpr std::size_t kEntryContentOffset = 2;  // 70 bytes, the entry's own: carried as read
inline constexpr std::size_t kEntryContentWidth = 70;
inline constexpr std::size_t kReminderLinksOffset = 72;
inline constexpr std::size_t kRemarkLinksOffset = 85;
inline constexpr std::size_t ReminderLinkOffset(int j) {
  return kReminderLinksOffset + 2 * static_cast<std::size_t>(j - 1);
}
inline constexpr std::size_t RemarkLinkOffset(int k) {
  return kRemarkLinksOffset + 2 * static_cast<std::size_t>(k - 1);
}

// Slot i (1 to 8180) of the EntryIndex: 0 when entry record i is not in use.
inline constexpr std::size_t EntryIndexSlotOffset(int i) { return 2 * static_cast<std::size_t>(i - 1); }

// Fields of the EntryFileHeader (record 0).
inline constexpr std::size_t kIndexMarkOffset = 14;     // FixedText(12)
inline constexpr std::size_t kIndexMessageOffset = 27;  // FixedText(39)
inline constexpr std::string_view kIndexMarkText = "RE-INDEXED";
inline constexpr std::string_view kIndexMessageText = "DATABASE HAS BEEN RE-INDEXED";

using EntryRecord = std::array<std::uint8_t, kEntryRecordSize>;

// The fields of the entry file by name, for the record of changes: the
// header and the entry records.
inline constexpr changes::FieldLayout kEntryHeaderFields[] = {
    {.name = "IndexMark", .offset = kIndexMarkOffset, .width = 13, .kind = changes::FieldKind::kText},
    {.name = "IndexMessage", .offset = kIndexMessageOffset, .width = 40, .kind = changes::FieldKind::kText},
};
inline constexpr changes::FieldLayout kEntryRecordFields[] = {
    {.name = "PrimaryLink", .offset = kPrimaryLinkOffset},
    {.name = "ReminderLinks", .offset = kReminderLinksOffset, .count = kReminderSlots},
    {.name = "RemarkLinks", .offset = kRemarkLinksOffset, .count = kRemarkSlots},
};
inline constexpr changes::RecordLayout kEntryHeaderLayout{"EntryFileHeader", kEntryHeaderFields};
inline constexpr changes::RecordLayout kEntryRecordLayout{"EntryRecord", kEntryRecordFields};
inline constexpr changes::FileLayout kEntryFileLayout{&kEntryHeaderLayout, &kEntryRecordLayout};

struct EntryDatabase {
  explicit EntryDatabase(dos::Dos& dos) : EntryFile(dos), EntryIndexFile(dos), RemarkFile(dos), RemarkIndexFile(dos) {}
  // Flushes an entry file that was written to and closes the four files,
  // ignoring errors: the way out of a run-time stop.
  ~EntryDatabase();
  EntryDatabase(const EntryDatabase&) = delete;
  EntryDatabase& operator=(const EntryDatabase&) = delete;

  RecordFile EntryFile, EntryIndexFile, RemarkFile, RemarkIndexFile;
  EntryRecord Buffer{};
  std::array<std::uint8_t, kEntryIndexSize> EntryIndex{};
  std::array<std::uint8_t, kRemarkIndexSize> RemarkIndex{};
  bool EntryFileWritten = false;  // written to since it was last flushed

  // Entry index slot i (1 to 8180).
  std::int16_t Slot(int i) const { return GetInt16(EntryIndex, EntryIndexSlotOffset(i)); }
};

// The two entry databases, which share one format.
enum class EntryDatabaseKind { kSchedule, kLog };

// The four files of an entry database.
struct EntryDatabaseNames {
  FileName EntryFile, EntryIndex, RemarkFile, RemarkIndex;
};
// Those of the database of that kind on drive d.
EntryDatabaseNames EntryDatabaseNamesOf(char d, EntryDatabaseKind kind);

// Opens the four files of the database of that kind, which becomes the
// current one (LogMode), and loads both indexes. Reports nothing: a file that
// cannot be opened stays closed and every later operation on it fails. The
// entry index is cleared before it is loaded and again when the load fails,
// so that a missing or short index marks no record as in use.
void OpenEntryDatabase(SessionState& s, EntryDatabase& db, EntryDatabaseKind kind);
// The same with every file opened for reading only, as the run has left it
// (RecordFile::OpenReadOnly).
void OpenEntryDatabaseToCheck(SessionState& s, EntryDatabase& db, EntryDatabaseKind kind);
// Loads both indexes of the open files of db as OpenEntryDatabase does; the
// result of reading the entry index.
IoResult LoadEntryIndexes(EntryDatabase& db);

// Record n of the entry file into the buffer, or the buffer into record n.
IoResult ReadEntry(EntryDatabase& db, std::int32_t n);
IoResult WriteEntry(EntryDatabase& db, std::int32_t n);

// Closes the entry index, the remark file, the remark index and the entry
// file, in this order, ignoring errors.
void CloseEntryDatabase(EntryDatabase& db);

}  // namespace korvex
