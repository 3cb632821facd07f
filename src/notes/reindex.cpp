#include "notes/reindex.h"

#include <string_view>

#include "common/bytes.h"
#include "common/explanation.h"
#include "common/real6.h"
#include "common/run_time_stop.h"
#include "dates/date_check.h"
#include "dates/date_text.h"
#include "locks/lock_files.h"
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
  char text[11] = {' ', 'N', 'o', 't', 'e', ' '};
  WriteRightAligned(n, std::span(text).subspan(6));
  s.con.WriteDirect(std::string_view(text, sizeof text), kStatusRow, kProgressColumn, kProgressAttribute);
}

// Slot k of note n set to 0: the note read again whole, the slot cleared and
// the note written back at once. A read that fails writes nothing and leaves
// the buffer as it was, so the later slots are still those read before.
void ErasePortionLink(SessionState& s, NoteMonth& m, std::int32_t n, int k) {
  const NoteRecord before = m.Note;
  if (ReadNote(m, n) != dos::kOk) {
    m.Note = before;
    return;
  }
  SetInt16(m.Note, PortionLinkOffset(k), 0);
  // A failed write is not reported and counts against nothing.
  if (WriteNote(m, n) != dos::kOk) return;
  ++s.counts.PortionLinksErased;
  s.repairs.Add(ProblemCode::kNoPortion);
}

enum class MonthAnswer { kAccepted, kRefused };

// The month the text in EditBuffer names, as the prompt checks it: an empty
// text is the current month; a text the date check refuses is reported (and
// waits for a key), as is T on a day without a day number (after 16 SEP
// 2049), which names no month to name files by, and a day past its month's
// end. Once accepted, MonthName and YearText name the month.
MonthAnswer CheckMonthAnswer(SessionState& s) {
  // A today without a day number (after 16 SEP 2049) suggests no month, and
  // then an empty entry is refused.
  if (s.input.EditBuffer.empty() && s.dates.TodayNumber == 0) {
    ReportBadDate(s);
    return MonthAnswer::kRefused;
  }
  if (s.input.EditBuffer.empty()) s.input.EditBuffer = DateTextOf(s, Real6(s.dates.TodayNumber));
  CheckDate(s);
  if (s.dates.DateError) return MonthAnswer::kRefused;
  if (s.dates.DateNumber == 0) {
    ReportBadDate(s);
    return MonthAnswer::kRefused;
  }
  // A day past the end of its month (31 SEP) has the day number of a day in
  // the next month; the files repaired are those of the month named.
  const std::int16_t named = s.dates.MonthNumber;
  s.status.WorkLine = DateTextOf(s, Real6(s.dates.DateNumber));
  if (s.dates.MonthNumber != named) {
    ReportBadDate(s);
    return MonthAnswer::kRefused;
  }
  return MonthAnswer::kAccepted;
}

// Shows the month prompt with today's month and year, or with no month when
// today has no day number.
void ShowMonthPrompt(SessionState& s) {
  FixedText<80> prompt(kMonthPrompt);
  if (s.dates.TodayNumber != 0) {
    s.status.WorkLine = DateTextOf(s, Real6(s.dates.TodayNumber));  // today's month and year
    prompt.Append(s.dates.MonthName.view()).Append(" ").Append(s.dates.YearText.view());
  }
  ShowMessage(s, prompt.view());
  s.con.MoveCursor(kMonthColumn, kStatusRow);
}

// Asks until a month is accepted, which then is the one MonthName and
// YearText name; false when the user leaves with Esc. With AnswerYes the
// answer is AnsweredMonth, shown in the field as if typed, and a refused one
// gives up.
bool AskNoteMonth(SessionState& s) {
  for (;;) {
    ShowMonthPrompt(s);
    if (s.input.AnswerYes) {
      s.con.Write(s.input.AnsweredMonth.view());
      s.input.EditBuffer = s.input.AnsweredMonth;
      return CheckMonthAnswer(s) == MonthAnswer::kAccepted;
    }
    const EditResult month = EditField(s, "", kMonthWidth);
    if (month.key == kKeyEsc) return false;
    if (CheckMonthAnswer(s) == MonthAnswer::kAccepted) return true;
  }
}

}  // namespace

void ReindexNotes(SessionState& s) {
  s.con.Write(kWarning);  // at the cursor, over what the screen holds
  if (!ConfirmDrasticMeasure(s)) {
    s.counts.Refused = true;
    return;
  }
  NoteMonth m(s.dos);
  s.settings.LastIOResult = static_cast<std::int16_t>(CloseNoteMonth(m));
  if (!AskNoteMonth(s)) {
    s.counts.Refused = true;
    return;
  }
  ShowMessage(s, "Re-indexing Notes ...");
  ReindexNoteMonth(s, m);
}

void ReindexNoteMonth(SessionState& s, NoteMonth& m) {
  const NoteFileNames names = NoteFileNamesOf(s.settings.DataDrive, s.dates.MonthName.view(), s.dates.YearText.view());
  s.counts.Month = FixedText<6>(s.dates.MonthName.view());
  s.counts.Month.Append(" ").Append(s.dates.YearText.view());
  CheckLockHeld(s);
  CheckRecordCounts(s.dos, {{names.NoteFile.view(), kNoteRecordSize},
                            {names.NoteIndex.view(), kNoteIndexSize},
                            {names.PortionFile.view(), kNotePortionSize}});
  if (!OpenNoteMonth(m, names)) {
    // The files open in order and the first that fails ends the attempt.
    for (RecordFile* f : {&m.NoteFile, &m.NoteIndexFile, &m.PortionFile}) {
      if (f->IsOpen()) continue;
      s.counts.MissingNoteFiles[0] = {FixedText<14>(f->Name().view()), f->OpenFailure()};
      s.counts.MissingNoteFileCount = 1;
      break;
    }
    CloseNoteMonth(m);
    return;
  }
  s.counts.MonthFilesOpened = true;
  LoadNoteIndex(m);  // a short or missing index counts against nothing that follows
  for (std::int32_t n = 1; n <= kNoteCount; ++n) {
    if (NoteIndexEntry(m, n) == 0) continue;
    ShowNoteProgress(s, n);
    if (ReadNote(m, n) != dos::kOk) continue;
    for (int k = 1; k <= kPortionLinkCount; ++k) {
      const std::int16_t v = GetInt16(m.Note, PortionLinkOffset(k));
      if (v == 0) continue;
      s.con.WriteDirect(">", kStatusRow, kMarkerColumn, kProgressAttribute);
      if (!PortionLinkBroken(m, v)) continue;
      changes::FileChanges* explainer = Explainer(s);
      if (explainer != nullptr) {
        std::int64_t portions = 0;
        m.PortionFile.Size(portions);
        explainer->Explain(
            WhyOf(ProblemCode::kNoPortion,
                  LinkFacts(ProblemCode::kNoPortion, m.PortionFile.Name().view(), n, "portion", k, v, portions)));
      }
      ErasePortionLink(s, m, n, k);
      if (explainer != nullptr) explainer->EndExplanation();
    }
  }
  // The erasures are on the disk before another workstation may take the
  // lock; a note file that cannot be made durable stops the run.
  if (m.NoteFileWritten) Check(m.NoteFile.Flush());
  CloseNoteMonth(m);
}

std::int32_t BrokenPortionLinks(SessionState& s) {
  const NoteFileNames names = NoteFileNamesOf(s.settings.DataDrive, s.dates.MonthName.view(), s.dates.YearText.view());
  NoteMonth m(s.dos);
  std::int32_t broken = 0;
  if (OpenNoteMonthToCheck(m, names)) {
    LoadNoteIndex(m);
    for (std::int32_t n = 1; n <= kNoteCount; ++n) {
      if (NoteIndexEntry(m, n) == 0 || ReadNote(m, n) != dos::kOk) continue;
      for (int k = 1; k <= kPortionLinkCount; ++k) {
        const std::int16_t v = GetInt16(m.Note, PortionLinkOffset(k));
        if (v != 0 && PortionLinkBroken(m, v)) ++broken;
      }
    }
  }
  CloseNoteMonth(m);
  return broken;
}

bool MonthPromptAccepts(dos::Dos& dos, std::string_view text, FixedText<6>& month) {
  if (text.empty() || text.size() > static_cast<std::size_t>(kMonthWidth)) return false;
  for (const char c : text)
    if (!InTextSet(static_cast<std::uint8_t>(c))) return false;
  // A session of its own: the refusal's wait for a key finds one at once.
  console::ScriptedKeyboard keys;
  keys.Type("\r\r");
  console::Console con(keys);
  SessionState s(dos, con);
  SetToday(s);
  s.input.EditBuffer = text;
  if (CheckMonthAnswer(s) != MonthAnswer::kAccepted) return false;
  month = FixedText<6>(s.dates.MonthName.view());
  month.Append(" ").Append(s.dates.YearText.view());
  return true;
}

}  // namespace korvex
