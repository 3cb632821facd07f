// Builds the three files of one month's notes byte by byte: the note file,
// its index and the portion file. Every byte the repair must not change
// (note content, note record 0, portions) carries a pattern, so that a
// byte-for-byte comparison shows any change.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "common/bytes.h"
#include "notes/note_files.h"
#include "support/temp_dir.h"

namespace korvex::test {

struct NoteMonthFiles {
  Bytes note;     // records of 162 bytes, links all 0 until set
  Bytes index;    // 16360 bytes, every entry 0 until set
  Bytes portion;  // records of 80 bytes

  NoteMonthFiles(int note_records, int portion_records)
      : note(static_cast<std::size_t>(note_records) * kNoteRecordSize),
        index(kNoteIndexSize),
        portion(static_cast<std::size_t>(portion_records) * kNotePortionSize) {
    for (std::size_t i = 0; i < note.size(); ++i) {
      const std::size_t at = i % kNoteRecordSize;
      const bool link = i >= kNoteRecordSize && at >= kPortionLinksOffset;
      note[i] = link ? 0 : static_cast<std::uint8_t>(i * 31 + 7 + i / 251);
    }
    for (std::size_t i = 0; i < portion.size(); ++i) portion[i] = static_cast<std::uint8_t>(i * 13 + 5);
  }

  // Note n in use (index entry) with links in its first slots.
  NoteMonthFiles& Note(int n, std::initializer_list<std::int16_t> links, std::int16_t entry = 1) {
    Entry(n, entry);
    int k = 1;
    for (std::int16_t v : links) Link(n, k++, v);
    return *this;
  }
  NoteMonthFiles& Entry(int k, std::int16_t value) {
    SetInt16(index, 2 * static_cast<std::size_t>(k - 1), value);
    return *this;
  }
  NoteMonthFiles& Link(int n, int k, std::int16_t v) {
    SetInt16(note, Offset(n, k), v);
    return *this;
  }
  std::int16_t LinkOf(const Bytes& notes, int n, int k) const { return GetInt16(notes, Offset(n, k)); }

  // The note file with the given (note, slot) links set to 0.
  Bytes NoteWithErased(std::initializer_list<std::pair<int, int>> erased) const {
    Bytes b = note;
    for (auto [n, k] : erased) SetInt16(b, Offset(n, k), 0);
    return b;
  }

  // A month at its limits: all 8180 notes in use, every note with 17 links
  // spread over a portion file of 30000 records, one link in every
  // broken_every (0: none) pointing past its end.
  static NoteMonthFiles FullMonth(int broken_every = 50) {
    constexpr int kPortions = 30000;
    NoteMonthFiles f(kNoteCount + 1, kPortions);
    int made = 0;
    for (int n = 1; n <= kNoteCount; ++n) {
      f.Entry(n, static_cast<std::int16_t>(n));
      for (int k = 1; k <= kPortionLinkCount; ++k, ++made) {
        const bool broken = broken_every > 0 && made % broken_every == broken_every - 1;
        f.Link(n, k, static_cast<std::int16_t>(broken ? kPortions + 1 + made % 7 : 1 + (made * 7) % kPortions));
      }
    }
    return f;
  }

  // Offset of slot k of note n in the note file.
  static std::size_t Offset(int n, int k) {
    return static_cast<std::size_t>(n) * kNoteRecordSize + PortionLinkOffset(k);
  }
  // True when offset i of the note file lies in a link slot of notes 1 and up.
  static bool IsLinkByte(std::size_t i) { return i >= kNoteRecordSize && i % kNoteRecordSize >= kPortionLinksOffset; }

  // stem is the month and year, such as MAR91.
  void WriteTo(const TempDir& dir, std::string_view stem) const {
    dir.Write(std::string(stem) + "NOT.QDF", note);
    dir.Write(std::string(stem) + "NOT.QDI", index);
    dir.Write(std::string(stem) + "NTE.QDF", portion);
  }
};

}  // namespace korvex::test
