#include "notes/reindex.h"

#include <array>

#include "common/bytes.h"
#include "common/run_time_stop.h"
#include "ui/status_line.h"

namespace korvex {

namespace {

constexpr int kMarkerColumn = kProgressColumn + 7;  // over the thousands digit of the note number

// " Note " and n right-aligned in five columns, at column 28 of the status line.
void ShowNoteProgress(SessionState& s, int n) {
  std::array<char, 11> text{' ', 'N', 'o', 't', 'e', ' ', ' ', ' ', ' ', ' ', ' '};
  for (std::size_t at = text.size(); n > 0 && at > 6; n /= 10) text[--at] = static_cast<char>('0' + n % 10);
  s.con.WriteDirect(std::string_view(text.data(), text.size()), kProgressRow, kProgressColumn, kProgressAttribute);
}

// Slot k of note n set to 0: the note read again whole, the slot cleared and
// the note written back at once. A read that fails writes nothing and leaves
// the buffer as it was, so the later slots are still those read before.
void ErasePortionLink(NoteMonth& m, std::int32_t n, int k) {
  const NoteRecord before = m.Note;
  if (ReadNote(m, n) != dos::kOk) {
    m.Note = before;
    return;
  }
  SetInt16(m.Note, PortionLinkOffset(k), 0);
  WriteNote(m, n);  // a failed write is not reported and counts against nothing
}

}  // namespace

void ReindexNoteMonth(SessionState& s, NoteMonth& m) {
  const NoteFileNames names = NoteFileNamesOf(s.settings.DataDrive, s.dates.MonthName.view(), s.dates.YearText.view());
  if (!OpenNoteMonth(m, names)) {
    CloseNoteMonth(m);
    return;
  }
  LoadNoteIndex(m);
  for (std::int32_t n = 1; n <= kNoteCount; ++n) {
    if (NoteIndexEntry(m, n) == 0) continue;
    ShowNoteProgress(s, n);
    if (ReadNote(m, n) != dos::kOk) continue;
    for (int k = 1; k <= kPortionLinkCount; ++k) {
      const std::int16_t v = GetInt16(m.Note, PortionLinkOffset(k));
      if (v == 0) continue;
      s.con.WriteDirect(">", kProgressRow, kMarkerColumn, kProgressAttribute);
      // A negative link names no record; the seek refuses it.
      if (ReadPortion(m, std::int32_t{v} - 1) != dos::kOk) ErasePortionLink(m, n, k);
    }
  }
  // The erasures are on the disk before another workstation may take the
  // lock; a note file that cannot be made durable stops the run.
  if (m.NoteFileWritten) Check(m.NoteFile.Flush());
  CloseNoteMonth(m);
}

}  // namespace korvex
