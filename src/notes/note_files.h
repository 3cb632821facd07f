// The three files of one month's notes: the note file, its index and the
// portion file, named after the month (C:MAR91NOT.QDF), with the record
// layouts the repair reads and the record access it uses. Bytes the program
// does not interpret are carried through every rewrite as they were read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/record_file.h"
#include "common/session_state.h"

namespace korvex {

inline constexpr std::size_t kNoteRecordSize = 162;
inline constexpr std::size_t kNoteIndexSize = 16360;
inline constexpr std::size_t kNotePortionSize = 80;
inline constexpr int kNoteCount = 8180;                  // index entries, notes 1 to 8180
inline constexpr int kPortionLinkCount = 17;             // PortionLinks slots of a note
inline constexpr std::size_t kNoteContentOffset = 0;     // 128 bytes, the note's own: carried as read
inline constexpr std::size_t kPortionLinksOffset = 128;  // after the note's own content

inline constexpr std::string_view kNoteFileSuffix = "NOT.QDF";
inline constexpr std::string_view kNoteIndexSuffix = "NOT.QDI";
inline constexpr std::string_view kPortionFileSuffix = "NTE.QDF";

using NoteRecord = std::array<std::uint8_t, kNoteRecordSize>;
using NotePortion = std::array<std::uint8_t, kNotePortionSize>;

// The fields of a note record by name, for the record of changes; record 0
// of the note file is not a note.
inline constexpr changes::FieldLayout kNoteRecordFields[] = {
    {.name = "PortionLinks", .offset = kPortionLinksOffset, .count = kPortionLinkCount},
};
inline constexpr changes::RecordLayout kNoteRecordLayout{"NoteRecord", kNoteRecordFields};
inline constexpr changes::RecordLayout kNoteFileRecord0Layout{"NoteFileRecord0", {}};
inline constexpr changes::FileLayout kNoteFileLayout{&kNoteFileRecord0Layout, &kNoteRecordLayout};

// Slot k (1 to 17) of a note's PortionLinks: the portion's record number
// plus 1, or 0 for an empty slot.
inline std::size_t PortionLinkOffset(int k) { return kPortionLinksOffset + 2 * static_cast<std::size_t>(k - 1); }

// Entry k (1 to 8180) of the NoteIndex: 0 when note record k is not in use.
inline constexpr std::size_t NoteIndexEntryOffset(int k) { return 2 * static_cast<std::size_t>(k - 1); }

// The names of a month's three files: drive, ":", month name, two-digit year
// and the suffix.
struct NoteFileNames {
  FileName NoteFile, NoteIndex, PortionFile;
};
NoteFileNames NoteFileNamesOf(char drive, std::string_view month_name, std::string_view year_text);

// One month's set while the repair job runs: the three files, the note and
// portion buffers and the loaded index (entry k of note k at 2 × (k − 1)).
struct NoteMonth {
  explicit NoteMonth(dos::Dos& dos) : NoteFile(dos), NoteIndexFile(dos), PortionFile(dos) {}

  RecordFile NoteFile, NoteIndexFile, PortionFile;
  NoteRecord Note{};
  NotePortion Portion{};
  std::array<std::uint8_t, kNoteIndexSize> NoteIndex{};
  bool NoteFileWritten = false;  // a write was tried: what it left must reach the disk
};

// Binds the three files to names and opens them for reading and writing,
// creating none. True when all three are open.
bool OpenNoteMonth(NoteMonth& m, const NoteFileNames& names);
// The same for reading only, as the run has left them (RecordFile::OpenReadOnly).
bool OpenNoteMonthToCheck(NoteMonth& m, const NoteFileNames& names);
// Record 0 of the note index into NoteIndex, which is cleared first: a short
// index file gives the entries it holds, and the ones it lacks are 0.
// The result of the read, which the repair job does not consult.
IoResult LoadNoteIndex(NoteMonth& m);
std::int16_t NoteIndexEntry(const NoteMonth& m, int k);
// Note record n into Note.
IoResult ReadNote(NoteMonth& m, std::int32_t n);
// Note back to note record n.
IoResult WriteNote(NoteMonth& m, std::int32_t n);
// Portion record r into Portion; only whether it could be read matters.
IoResult ReadPortion(NoteMonth& m, std::int32_t r);
// The link rule of a note's PortionLinks: a value v (not 0) is broken when it
// is negative, greater than the number of portion records, or its record
// cannot be read; the record is read into Portion, and read, when given,
// receives the result of that read.
bool PortionLinkBroken(NoteMonth& m, std::int16_t v, IoResult* read = nullptr);
// Closes the three files; the first error of the three, or 0.
IoResult CloseNoteMonth(NoteMonth& m);

}  // namespace korvex
