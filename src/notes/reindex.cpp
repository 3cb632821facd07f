#include "notes/reindex.h"

#include <cstdio>
#include <string_view>

#include "common/bytes.h"
#include "common/real6.h"
#include "common/run_time_stop.h"
#include "dates/date_check.h"
#include "dates/date_text.h"
#include "ui/confirm.h"
#include "ui/field_editor.h"
#include "ui/keys.h"
#include "ui/status_line.h"

namespace korvex {

namespace {

constexpr std::string_view kWarning =
    "     Indexing the Note databases is a     DRASTIC     measure.  The ONLY time\r\n"
    "you should even consider it is when your note data are corrupted and you have\r\n"
    "no reliable backup disks from which you can restore them.  The routine you're\r\n"
    "about  to go  through  will  read  every  single  entry  in  your  note  file\r\n"
    "and attempt to index it.   If the routine finds any faulty links to other re-\r\n"
    "cords, it will simply erase them, possibly eradicating portions of some notes.\r\n"
    "The purpose of the routine is to attempt to  SALVAGE  whatever it can in order\r\n"
    "to make your data useful.  This routine should be used only as a LAST RESORT.";
constexpr std::string_view kMonthPrompt = "\"Mon Yr\" of month's notes to be indexed: ";
constexpr int kMonthColumn = 42;  // where the suggested month begins, after the prompt
constexpr int kMonthWidth = 6;    // MAR 91

constexpr int kMarkerColumn = kProgressColumn + 7;  // over the thousands digit of the note number

// " Note " and n right-aligned in five columns, at column 28 of the status line.
void ShowNoteProgress(SessionState& s, int n) {
  char text[12];
  std::snprintf(text, sizeof text, " Note %5d", n);
  s.con.WriteDirect(std::string_view(text, 11), kStatusRow, kProgressColumn, kProgressAttribute);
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

// Asks until a month is accepted, which then is the one MonthName and
// YearText name; false when the user leaves with Esc. An empty entry means
// the current month. A today without a day number (after 16 SEP 2049)
// suggests no month, and then an empty entry is refused.
bool AskNoteMonth(SessionState& s) {
  for (;;) {
    const bool today_has_number = s.dates.TodayNumber != 0;
    FixedText<80> prompt(kMonthPrompt);
    if (today_has_number) {
      s.status.WorkLine = DateTextOf(s, Real6(s.dates.TodayNumber));  // today's month and year
      prompt.Append(s.dates.MonthName.view()).Append(" ").Append(s.dates.YearText.view());
    }
    ShowMessage(s, prompt.view());
    s.con.MoveCursor(kMonthColumn, kStatusRow);
    const EditResult month = EditField(s, "", kMonthWidth);
    if (month.key == kKeyEsc) return false;
    if (month.text.empty() && !today_has_number) {
      ReportBadDate(s);
      continue;
    }
    // CheckDate examines EditBuffer, which holds the month typed.
    if (month.text.empty()) s.input.EditBuffer = DateTextOf(s, Real6(s.dates.TodayNumber));
    CheckDate(s);
    if (s.dates.DateError) continue;  // reported; asked again
    // T on a day without a day number is accepted with no date at all: no
    // month to name files by.
    if (s.dates.DateNumber == 0) {
      ReportBadDate(s);
      continue;
    }
    // A day past the end of its month (31 SEP) has the day number of a day
    // in the next month; the files repaired are those of the month named.
    const std::int16_t named = s.dates.MonthNumber;
    s.status.WorkLine = DateTextOf(s, Real6(s.dates.DateNumber));
    if (s.dates.MonthNumber != named) {
      ReportBadDate(s);
      continue;
    }
    return true;
  }
}

}  // namespace

void ReindexNotes(SessionState& s) {
  s.con.Write(kWarning);  // at the cursor, over what the screen holds
  if (!ConfirmDrasticMeasure(s)) return;
  NoteMonth m(s.dos);
  s.settings.LastIOResult = static_cast<std::int16_t>(CloseNoteMonth(m));
  if (!AskNoteMonth(s)) return;
  ShowMessage(s, "Re-indexing Notes ...");
  ReindexNoteMonth(s, m);
}

void ReindexNoteMonth(SessionState& s, NoteMonth& m) {
  const NoteFileNames names = NoteFileNamesOf(s.settings.DataDrive, s.dates.MonthName.view(), s.dates.YearText.view());
  if (!OpenNoteMonth(m, names)) {
    CloseNoteMonth(m);
    return;
  }
  LoadNoteIndex(m);  // a short or missing index counts against nothing that follows
  for (std::int32_t n = 1; n <= kNoteCount; ++n) {
    if (NoteIndexEntry(m, n) == 0) continue;
    ShowNoteProgress(s, n);
    if (ReadNote(m, n) != dos::kOk) continue;
    for (int k = 1; k <= kPortionLinkCount; ++k) {
      const std::int16_t v = GetInt16(m.Note, PortionLinkOffset(k));
      if (v == 0) continue;
      s.con.WriteDirect(">", kStatusRow, kMarkerColumn, kProgressAttribute);
      if (PortionLinkBroken(m, v)) ErasePortionLink(m, n, k);
    }
  }
  // The erasures are on the disk before another workstation may take the
  // lock; a note file that cannot be made durable stops the run.
  if (m.NoteFileWritten) Check(m.NoteFile.Flush());
  CloseNoteMonth(m);
}

}  // namespace korvex
