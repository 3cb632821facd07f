#include "schedule/reindex.h"

#include <array>
#include <memory>
#include <string_view>

#include "common/explanation.h"
#include "common/run_time_stop.h"
#include "locks/lock_files.h"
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
  char field[5];
  WriteRightAligned(i, field);
  s.con.WriteDirect(std::string_view(field, sizeof field), kStatusRow, kProgressColumn, kProgressAttribute);
}

void ShowLinkTest(SessionState& s) { s.con.WriteDirect(">", kStatusRow, kProgressColumn, kProgressAttribute); }

// Erases one link field of entry i: read the whole record, clear the field,
// write the whole record, at once. A record that cannot be read is not
// written; a failed write is not reported, only not counted. True when the
// record was written.
bool EraseLink(SessionState& s, EntryDatabase& db, int i, std::size_t offset) {
  if (ReadEntry(db, i) != dos::kOk) return false;
  SetInt16(db.Buffer, offset, 0);
  if (WriteEntry(db, i) != dos::kOk) return false;
  ++s.counts.EntryPasses[static_cast<std::size_t>(s.counts.Passes)].Erased;
  return true;
}

// A count that cannot be had is unknown, and a test that needs it erases
// nothing.
bool Count(RecordFile& file, std::int64_t& n) { return file.Size(n) == dos::kOk; }

// The links as they stood when the pass began, kept only for a report: the
// reminder links of each entry and which of its links held then (bit 0 the
// primary-event link, bit j reminder link j), so that a link that breaks
// during the pass is told as broken by an earlier erasure.
struct StartOfPass {
  std::array<std::array<std::int16_t, kReminderSlots>, kEntrySlots + 1> Reminders{};
  std::array<std::uint8_t, kEntrySlots + 1> Held{};
};

// One pass's account of its erasures: each written one counted by its
// problem always, explained to the record of changes when it asks.
struct PassAccount {
  SessionState& s;
  EntryDatabase& db;
  changes::FileChanges* explainer = nullptr;
  const StartOfPass* start = nullptr;

  // Link (slot, number) of entry i, value v, broken by rule with count
  // records in the file it points into; the erasure follows. True when the
  // link held as the pass began (known only when explaining).
  bool Erasing(int i, std::string_view slot, int number, std::int16_t v, LinkRule rule, std::int64_t count) {
    const auto code = static_cast<ProblemCode>(rule);
    if (explainer == nullptr) return false;
    const RecordFile& file = slot == "remark" ? db.RemarkFile : db.EntryFile;
    ProblemFacts facts = LinkFacts(code, file.Name().view(), i, slot, number, v, count);
    const int bit = slot == "primary" ? 0 : number;
    const bool cascade = slot != "remark" && (start->Held[static_cast<std::size_t>(i)] & (1 << bit)) != 0;
    if (cascade) {
      // The partner returned the link when the pass began: its side of it is
      // what an earlier erasure took.
      facts.partner = "primary-event link";
      if (slot == "primary" && LinkedRecord(v) <= kEntrySlots) {
        const auto& was = start->Reminders[static_cast<std::size_t>(LinkedRecord(v))];
        for (int j = kReminderSlots; j >= 1; --j)
          if (was[j - 1] == i + 1) facts.partner = SlotWords("reminder", j);
      }
    }
    explainer->Explain(WhyOf(code, facts, cascade));
    return cascade;
  }
  void Erased(LinkRule rule, bool cascade, bool written) {
    if (explainer != nullptr) explainer->EndExplanation();
    if (!written) return;
    s.repairs.Add(static_cast<ProblemCode>(rule));
    if (cascade) ++s.repairs.Cascades;
  }
};

// Tests every link of entry i, which the buffer holds, by the link rules;
// broken(slot, number, value, rule, count, offset) runs for each link that
// breaks one, with count the records of the file it points into: the job's
// erasure or a count. With shown the progress field marks each read of a
// linked record.
template <typename Broken>
void CheckEntry(SessionState& s, EntryDatabase& db, int i, bool shown, Broken broken) {
  std::array<std::int16_t, kReminderSlots> reminders;
  std::array<std::int16_t, kRemarkSlots> remarks;
  for (int j = 1; j <= kReminderSlots; ++j) reminders[j - 1] = GetInt16(db.Buffer, ReminderLinkOffset(j));
  for (int k = 1; k <= kRemarkSlots; ++k) remarks[k - 1] = GetInt16(db.Buffer, RemarkLinkOffset(k));
  std::int64_t n = 0;

  const auto show = [&s, shown] {
    if (shown) ShowLinkTest(s);
  };

  // The primary event must list this entry among its reminders.
  if (const std::int16_t v = GetInt16(db.Buffer, kPrimaryLinkOffset); v != 0 && Count(db.EntryFile, n)) {
    if (const LinkRule rule = PrimaryLinkRule(db, i, v, n, show); rule != LinkRule::kHolds)
      broken("primary", 0, v, rule, n, kPrimaryLinkOffset);
  }

  // Each reminder must name this entry, with a positive link, as its primary.
  for (int j = 1; j <= kReminderSlots; ++j) {
    const std::int16_t w = reminders[j - 1];
    if (w == 0 || !Count(db.EntryFile, n)) continue;
    if (const LinkRule rule = ReminderLinkRule(db, i, w, n, show); rule != LinkRule::kHolds)
      broken("reminder", j, w, rule, n, ReminderLinkOffset(j));
  }

  // Remark links must stay within the remark file; no remark is read. Only
  // a positive link can be greater than the count.
  std::int64_t m = 0;
  for (int k = 1; k <= kRemarkSlots; ++k) {
    const std::int16_t link = remarks[k - 1];
    if (link > 0 && Count(db.RemarkFile, m) && RemarkLinkBroken(link, m))
      broken("remark", k, link, LinkRule::kRemarkPastEnd, m, RemarkLinkOffset(k));
  }
}

// The link rules over every entry in use, read-only, as the pass applies
// them; nothing is written and nothing is shown. A link holds unless a rule
// finds it broken (one whose count cannot be had is never erased, so what it
// is said to be matters to nothing).
void CheckBeforePass(SessionState& s, EntryDatabase& db, StartOfPass& start) {
  for (int i = 1; i <= kEntrySlots; ++i) {
    if (db.Slot(i) == 0 || ReadEntry(db, i) != dos::kOk) continue;
    auto& reminders = start.Reminders[static_cast<std::size_t>(i)];
    std::uint8_t held = GetInt16(db.Buffer, kPrimaryLinkOffset) != 0 ? 1 : 0;
    for (int j = 1; j <= kReminderSlots; ++j) {
      reminders[j - 1] = GetInt16(db.Buffer, ReminderLinkOffset(j));
      if (reminders[j - 1] != 0) held |= static_cast<std::uint8_t>(1 << j);
    }
    CheckEntry(s, db, i, false,
               [&](std::string_view slot, int number, std::int16_t, LinkRule, std::int64_t, std::size_t) {
                 if (slot != "remark") held &= static_cast<std::uint8_t>(~(1 << (slot == "primary" ? 0 : number)));
               });
    start.Held[static_cast<std::size_t>(i)] = held;
  }
}

void MarkHeader(SessionState& s, EntryDatabase& db) {
  changes::FileChanges* explainer = Explainer(s);
  if (explainer != nullptr) {
    ProblemFacts facts;
    facts.file = db.EntryFile.Name().str();
    explainer->Explain(WhyOf(ProblemCode::kEntriesReindexed, facts));
  }
  Check(db.EntryFile.Seek(0));
  Check(db.EntryFile.Read(db.Buffer));
  StoreText<12>(db.Buffer, kIndexMarkOffset, kIndexMarkText);
  StoreText<39>(db.Buffer, kIndexMessageOffset, kIndexMessageText);
  Check(db.EntryFile.Seek(0));
  db.EntryFileWritten = true;
  Check(db.EntryFile.Write(db.Buffer));
  if (explainer != nullptr) explainer->EndExplanation();
}

void ReindexPass(SessionState& s, EntryDatabase& db, EntryDatabaseKind kind) {
  CheckLockHeld(s);
  OpenEntryDatabase(s, db, kind);
  EntryPassCount& count = s.counts.EntryPasses[static_cast<std::size_t>(s.counts.Passes)];
  count.EntryFile = db.EntryFile.Name().view();
  ShowMessage(s, kPassMessage);
  PassAccount account{s, db, Explainer(s)};
  std::unique_ptr<StartOfPass> start;
  if (account.explainer != nullptr) {
    start = std::make_unique<StartOfPass>();
    CheckBeforePass(s, db, *start);
    account.start = start.get();
  }
  for (int i = 1; i <= kEntrySlots; ++i) {
    if (db.Slot(i) == 0) continue;
    ShowSlot(s, i);
    if (ReadEntry(db, i) != dos::kOk) continue;
    CheckEntry(s, db, i, true,
               [&](std::string_view slot, int number, std::int16_t v, LinkRule rule, std::int64_t records,
                   std::size_t offset) {
                 const bool cascade = account.Erasing(i, slot, number, v, rule, records);
                 account.Erased(rule, cascade, EraseLink(s, db, i, offset));
               });
  }
  MarkHeader(s, db);
  // The repairs reach the disk before the lock is released.
  Check(db.EntryFile.Flush());
  db.EntryFileWritten = false;
  count.Done = true;
  ++s.counts.Passes;
}

// The links of one database that break a rule as the files stand, the
// database opened for reading only.
std::int32_t BrokenLinksOf(SessionState& s, EntryDatabase& db, EntryDatabaseKind kind) {
  OpenEntryDatabaseToCheck(s, db, kind);
  std::int32_t broken = 0;
  for (int i = 1; i <= kEntrySlots; ++i) {
    if (db.Slot(i) == 0 || ReadEntry(db, i) != dos::kOk) continue;
    CheckEntry(s, db, i, false,
               [&](std::string_view, int, std::int16_t, LinkRule, std::int64_t, std::size_t) { ++broken; });
  }
  CloseEntryDatabase(db);
  return broken;
}

}  // namespace

std::int32_t BrokenScheduleAndLogLinks(SessionState& s) {
  EntryDatabase db(s.dos);
  return BrokenLinksOf(s, db, EntryDatabaseKind::kLog) + BrokenLinksOf(s, db, EntryDatabaseKind::kSchedule);
}

void ReindexScheduleAndLog(SessionState& s) {
  s.counts.EntryPasses = {};
  s.counts.Passes = 0;
  s.con.ClearWindow();
  for (std::size_t line = 0; line < kWarning.size(); ++line) {
    if (line > 0) s.con.Write("\r\n");
    s.con.Write(kWarning[line]);
  }
  if (!ConfirmDrasticMeasure(s)) {
    s.counts.Refused = true;
    return;
  }
  // Before any file of either database is opened, so that nothing else is
  // noted as failed once the stop is raised.
  const FileNames& n = s.shell.Names;
  CheckRecordCounts(s.dos, {{n.LogEntryFile.view(), kEntryRecordSize},
                            {n.LogEntryIndex.view(), kEntryIndexSize},
                            {n.LogRemarkFile.view(), kRemarkRecordSize},
                            {n.LogRemarkIndex.view(), kRemarkIndexSize},
                            {n.ScheduleEntryFile.view(), kEntryRecordSize},
                            {n.ScheduleEntryIndex.view(), kEntryIndexSize},
                            {n.ScheduleRemarkFile.view(), kRemarkRecordSize},
                            {n.ScheduleRemarkIndex.view(), kRemarkIndexSize}});
  EntryDatabase db(s.dos);
  ReindexPass(s, db, EntryDatabaseKind::kLog);
  ReindexPass(s, db, EntryDatabaseKind::kSchedule);
  CloseEntryDatabase(db);
}

}  // namespace korvex
