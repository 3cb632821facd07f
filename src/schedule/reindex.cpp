#include "schedule/reindex.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "common/run_time_stop.h"
#include "schedule/entry_database.h"
#include "schedule/link_rules.h"
#include "ui/confirm.h"
#include "ui/status_line.h"

namespace korvex {

namespace {

constexpr std::array<std::string_view, 9> kWarning = {
    "Indexing the Schedule and Log databases is a DRASTIC measure.   The ONLY time",
    "you should even consider it is when your databases are corrupted and you have",
    "no reliable backup disks from which you can restore them.  The routine you're",
    "about to go through will read each Schedule & Log entry in your current files",
    "and attempt to index it.   If the routine finds any faulty links to other re-",
    "cords, it will simply erase them,  possibly leaving  reminders that no longer",
    "link to primary events, and possibly eradicating remarks.  The purpose of the",
    "routine is to attempt to  SALVAGE  whatever it can in order to make your data",
    "useful.  Again, this routine should be used only if you have no alternative.",
};
constexpr std::string_view kPassMessage = "Re-indexing schedule/log ...";

// The progress field on the status line: the slot number in columns 28 to
// 32, and ">" over its first column while a linked record is read.
void ShowSlot(SessionState& s, int i) {
  char field[8];
  std::snprintf(field, sizeof field, "%5d", i);
  s.con.WriteDirect(std::string_view(field, 5), kStatusRow, kProgressColumn, kProgressAttribute);
}

void ShowLinkTest(SessionState& s) { s.con.WriteDirect(">", kStatusRow, kProgressColumn, kProgressAttribute); }

// Erases one link field of entry i: read the whole record, clear the field,
// write the whole record, at once. A record that cannot be read is not
// written; a failed write is not reported.
void EraseLink(EntryDatabase& db, int i, std::size_t offset) {
  if (ReadEntry(db, i) != dos::kOk) return;
  SetInt16(db.Buffer, offset, 0);
  WriteEntry(db, i);
}

// A count that cannot be had is unknown, and a test that needs it erases
// nothing.
bool Count(RecordFile& file, std::int32_t& n) { return file.Size(n) == dos::kOk; }

void CheckEntry(SessionState& s, EntryDatabase& db, int i) {
  std::array<std::int16_t, kReminderSlots> reminders;
  std::array<std::int16_t, kRemarkSlots> remarks;
  for (int j = 1; j <= kReminderSlots; ++j) reminders[j - 1] = GetInt16(db.Buffer, ReminderLinkOffset(j));
  for (int k = 1; k <= kRemarkSlots; ++k) remarks[k - 1] = GetInt16(db.Buffer, RemarkLinkOffset(k));
  std::int32_t n = 0;

  const auto show = [&s] { ShowLinkTest(s); };

  // The primary event must list this entry among its reminders.
  if (const std::int16_t v = GetInt16(db.Buffer, kPrimaryLinkOffset); v != 0 && Count(db.EntryFile, n)) {
    if (PrimaryLinkRule(db, i, v, n, show) != LinkRule::kHolds) EraseLink(db, i, kPrimaryLinkOffset);
  }

  // Each reminder must name this entry, with a positive link, as its primary.
  for (int j = 1; j <= kReminderSlots; ++j) {
    const std::int16_t w = reminders[j - 1];
    if (w == 0 || !Count(db.EntryFile, n)) continue;
    if (ReminderLinkRule(db, i, w, n, show) != LinkRule::kHolds) EraseLink(db, i, ReminderLinkOffset(j));
  }

  // Remark links must stay within the remark file; no remark is read. Only
  // a positive link can be greater than the count.
  std::int32_t m = 0;
  for (int k = 1; k <= kRemarkSlots; ++k) {
    const std::int16_t link = remarks[k - 1];
    if (link > 0 && Count(db.RemarkFile, m) && RemarkLinkBroken(link, m)) EraseLink(db, i, RemarkLinkOffset(k));
  }
}

void MarkHeader(EntryDatabase& db) {
  Check(db.EntryFile.Seek(0));
  Check(db.EntryFile.Read(db.Buffer));
  StoreText<12>(db.Buffer, kIndexMarkOffset, kIndexMarkText);
  StoreText<39>(db.Buffer, kIndexMessageOffset, kIndexMessageText);
  Check(db.EntryFile.Seek(0));
  db.EntryFileWritten = true;
  Check(db.EntryFile.Write(db.Buffer));
}

void ReindexPass(SessionState& s, EntryDatabase& db, EntryDatabaseKind kind) {
  OpenEntryDatabase(s, db, kind);
  ShowMessage(s, kPassMessage);
  for (int i = 1; i <= kEntrySlots; ++i) {
    if (db.Slot(i) == 0) continue;
    ShowSlot(s, i);
    if (ReadEntry(db, i) != dos::kOk) continue;
    CheckEntry(s, db, i);
  }
  MarkHeader(db);
  // The repairs reach the disk before the lock is released.
  Check(db.EntryFile.Flush());
  db.EntryFileWritten = false;
}

}  // namespace

void ReindexScheduleAndLog(SessionState& s) {
  s.con.ClearWindow();
  for (std::size_t line = 0; line < kWarning.size(); ++line) {
    if (line > 0) s.con.Write("\r\n");
    s.con.Write(kWarning[line]);
  }
  EntryDatabase db(s.dos);
  if (ConfirmDrasticMeasure(s)) {
    ReindexPass(s, db, EntryDatabaseKind::kLog);
    ReindexPass(s, db, EntryDatabaseKind::kSchedule);
  }
  CloseEntryDatabase(db);
}

}  // namespace korvex
