// The sample's Schedule and Log databases: entries with sound links between
// primary events, their reminders and their remarks, and the table of broken
// links planted among them.
#include <numeric>

#include "common/bytes.h"
#include "kit/sample_build.h"
#include "schedule/entry_database.h"
#include "schedule/link_rules.h"

namespace korvex::kit::sample {

namespace {

constexpr const char* kAppointments[] = {
    "Meeting with",  "Call",           "Lunch with",        "Review contract of", "Site visit,",
    "Dentist, then", "Quarterly call", "Invoice follow-up", "Training with",      "Interview",
};
constexpr const char* kWork[] = {
    "Drafted letter to",
    "Reconciled account of",
    "Phoned",
    "Prepared quote for",
    "Filed papers of",
    "Updated ledger,",
    "Visited",
    "Emailed",
    "Checked order of",
    "Met",
};

// The sample's own content of an entry, inside the bytes the format leaves
// to the entry: a day number and a text.
constexpr std::size_t kDayOffset = kEntryContentOffset;
constexpr std::size_t kTextOffset = kEntryContentOffset + 2;  // FixedText(60)
static_assert(kTextOffset + 61 <= kEntryContentOffset + kEntryContentWidth);

// One entry database being built: the entry file and the two indexes as
// bytes, the entries handed out in a random order.
struct EntryBuild {
  std::vector<std::uint8_t> Entries, Index, Remarks, RemarkIndex;
  std::vector<int> Fresh;  // entries with no link yet, in the order they are handed out
  int Records = 0;         // header included: N of the link rules
  int RemarkCount = 0;     // M of the link rules

  std::span<std::uint8_t> Entry(int i) { return RecordOf(Entries, kEntryRecordSize, i); }
  int Take() {
    const int i = Fresh.back();
    Fresh.pop_back();
    return i;
  }
  void Primary(int r, std::int16_t v) { SetInt16(Entry(r), kPrimaryLinkOffset, v); }
  void Reminder(int p, int j, std::int16_t w) { SetInt16(Entry(p), ReminderLinkOffset(j), w); }
  void Remark(int e, int k, std::int16_t v) { SetInt16(Entry(e), RemarkLinkOffset(k), v); }
  void NotInUse(int i) { SetInt16(Index, EntryIndexSlotOffset(i), 0); }
};

using Row = DamageRow<EntryBuild>;

std::int16_t Link(int record) { return static_cast<std::int16_t>(record + 1); }
int ReminderSlot(Random& rnd) { return rnd.Between(1, kReminderSlots); }

// A reminder names a primary event that does not list it.
Planted PrimaryNotReturned(Random&, EntryBuild& b, const Row& row, int) {
  const int r = b.Take(), p = b.Take();
  b.Primary(r, Link(p));
  return BrokenLinkAt({r, "primary", 0, Link(p), row.problem});
}

// A primary event lists a reminder that does not name it.
Planted ReminderNotReturned(Random& rnd, EntryBuild& b, const Row& row, int) {
  const int p = b.Take(), r = b.Take(), j = ReminderSlot(rnd);
  b.Reminder(p, j, Link(r));
  return BrokenLinkAt({p, "reminder", j, Link(r), row.problem});
}

// A primary-event link past the end of the entry file, or its negative,
// whose magnitude lies there.
template <int kSign>
Planted PrimaryPastEnd(Random& rnd, EntryBuild& b, const Row& row, int) {
  const int r = b.Take();
  const auto v = static_cast<std::int16_t>(kSign * (b.Records + 1 + rnd.Below(40)));
  b.Primary(r, v);
  return BrokenLinkAt({r, "primary", 0, v, row.problem});
}

Planted ReminderPastEnd(Random& rnd, EntryBuild& b, const Row& row, int) {
  const int p = b.Take(), j = ReminderSlot(rnd);
  const auto w = static_cast<std::int16_t>(b.Records + 1 + rnd.Below(40));
  b.Reminder(p, j, w);
  return BrokenLinkAt({p, "reminder", j, w, row.problem});
}

Planted RemarkPastEnd(Random& rnd, EntryBuild& b, const Row& row, int) {
  const int e = b.Take(), k = rnd.Between(1, kRemarkSlots);
  const auto v = static_cast<std::int16_t>(b.RemarkCount + 1 + rnd.Below(20));
  b.Remark(e, k, v);
  return BrokenLinkAt({e, "remark", k, v, row.problem});
}

// Back-links whose repair depends on which entry comes first in the file.
// The reminder's primary-event link is negative, which never returns a
// reminder link: the primary event loses its slot, and a reminder before it
// was tested while the slot was still there.
template <bool kReminderFirst>
Planted NegativePrimaryLink(Random& rnd, EntryBuild& b, const Row& row, int) {
  int r = b.Take(), p = b.Take();
  if ((r < p) != kReminderFirst) std::swap(r, p);
  const int j = ReminderSlot(rnd);
  b.Reminder(p, j, Link(r));
  b.Primary(r, static_cast<std::int16_t>(-Link(p)));
  Planted planted = BrokenLinkAt({p, "reminder", j, Link(r), row.problem});
  if (kReminderFirst)
    planted.after.push_back({r, "primary", 0, static_cast<std::int16_t>(-Link(p)), ProblemCode::kPrimaryNotReturned});
  return planted;
}

// The primary event lists the reminder with a negative link, which is not
// the reminder's record number plus 1: the reminder loses its link, and a
// primary event before it was tested while the link was still there.
template <bool kPrimaryFirst>
Planted NegativeReminderLink(Random& rnd, EntryBuild& b, const Row& row, int) {
  int r = b.Take(), p = b.Take();
  if ((p < r) != kPrimaryFirst) std::swap(r, p);
  const int j = ReminderSlot(rnd);
  b.Reminder(p, j, static_cast<std::int16_t>(-Link(r)));
  b.Primary(r, Link(p));
  Planted planted = BrokenLinkAt({r, "primary", 0, Link(p), row.problem});
  if (kPrimaryFirst)
    planted.after.push_back({p, "reminder", j, static_cast<std::int16_t>(-Link(r)), ProblemCode::kReminderNotReturned});
  return planted;
}

// Entries that the index marks as not in use are never tested, whatever
// their links hold.
Planted NotInUse(Random&, EntryBuild& b, const Row&, int n) {
  const int e = b.Take();
  b.NotInUse(e);
  b.Primary(e, static_cast<std::int16_t>(b.Records + 7 + n));
  b.Remark(e, 1, static_cast<std::int16_t>(b.RemarkCount + 3));
  return {};
}

using C = ProblemCode;
constexpr Row kEntryDamage[] = {
    {"primary-not-returned", C::kPrimaryNotReturned, "a reminder names a primary event that does not list it", 3,
     PrimaryNotReturned},
    {"reminder-not-returned", C::kReminderNotReturned, "a primary event lists a reminder that does not name it", 3,
     ReminderNotReturned},
    {"primary-past-end", C::kNoRecord, "a primary-event link past the end of the entry file", 2, PrimaryPastEnd<1>},
    {"primary-past-end", C::kNoRecord, "a primary-event link past the end of the entry file", 1, PrimaryPastEnd<-1>},
    {"reminder-past-end", C::kNoRecord, "a reminder link past the end of the entry file", 2, ReminderPastEnd},
    {"remark-past-end", C::kRemarkPastEnd, "a remark link past the end of the remark file", 4, RemarkPastEnd},
    {"negative-primary-link, reminder first", C::kReminderNotReturned,
     "a reminder's primary-event link is negative while the primary event lists it", 2, NegativePrimaryLink<true>},
    {"negative-primary-link, primary first", C::kReminderNotReturned,
     "a reminder's primary-event link is negative while the primary event lists it", 1, NegativePrimaryLink<false>},
    {"negative-reminder-link, primary first", C::kPrimaryNotReturned,
     "a primary event lists its reminder with a negative link", 2, NegativeReminderLink<true>},
    {"negative-reminder-link, reminder first", C::kPrimaryNotReturned,
     "a primary event lists its reminder with a negative link", 1, NegativeReminderLink<false>},
    {"not-in-use", C::kNone, "an entry the index marks as free holds broken links: nothing is reported", 4, NotInUse},
};

// The entries' own content and the sound links: primary events with one to
// four reminders each, before or after them in the file, and remarks.
void BuildSoundEntries(Random& rnd, EntryBuild& b, bool log, int day0) {
  const int entries = rnd.Between(240, 360);
  b.Records = entries + 1;
  b.Entries.assign(static_cast<std::size_t>(b.Records) * kEntryRecordSize, 0);
  b.Index.assign(kEntryIndexSize, 0);
  b.RemarkIndex.assign(kRemarkIndexSize, 0);
  for (int i = 1; i <= entries; ++i) {
    auto e = b.Entry(i);
    const int day = day0 + rnd.Below(28);
    SetInt16(e, kDayOffset, static_cast<std::int16_t>(day));
    std::string text = log ? rnd.Pick(kWork) : rnd.Pick(kAppointments);
    text += " ";
    text += Capitalised(rnd.Pick(kSurnames));
    PutText<60>(e, kTextOffset, text);
    SetInt16(b.Index, EntryIndexSlotOffset(i), static_cast<std::int16_t>(day));
  }
  b.Fresh.resize(static_cast<std::size_t>(entries));
  std::iota(b.Fresh.begin(), b.Fresh.end(), 1);
  rnd.Shuffle(b.Fresh);

  for (int n = rnd.Between(25, 35); n > 0; --n) {
    const int p = b.Take();
    const int count = rnd.Between(1, kReminderSlots);
    for (int j = 1; j <= count; ++j) {
      const int r = b.Take();
      b.Reminder(p, j, Link(r));
      b.Primary(r, Link(p));
    }
  }
  // Remarks: up to three for four entries in ten, each its own record.
  for (int i = 1; i <= entries; ++i) {
    if (!rnd.Chance(40)) continue;
    for (int k = 1, n = rnd.Between(1, 3); k <= n; ++k) b.Remark(i, k, static_cast<std::int16_t>(++b.RemarkCount));
  }
  // The last remark record is linked: a link equal to the count holds.
  const int with_last = b.Take();
  b.Remark(with_last, kRemarkSlots, static_cast<std::int16_t>(++b.RemarkCount));
  // A remark record is the remark's own text, whole.
  b.Remarks.assign(static_cast<std::size_t>(b.RemarkCount) * kRemarkRecordSize, ' ');
  for (int m = 0; m < b.RemarkCount; ++m)
    PutText<79>(RecordOf(b.Remarks, kRemarkRecordSize, m), 0, rnd.Pick(kNoteTexts));
}

}  // namespace

dos::IoResult WriteEntrySample(dos::Dos& dos, Random& rnd, bool log, int day0, std::vector<PlantedDamage>& damage) {
  EntryBuild b;
  BuildSoundEntries(rnd, b, log, day0);
  const EntryDatabaseNames names =
      EntryDatabaseNamesOf(kDrive, log ? EntryDatabaseKind::kLog : EntryDatabaseKind::kSchedule);
  // A broken link as korvex-inspect finds it, with the same code and sentence.
  const auto found = [&](const PlantedLink& l) {
    const bool remark = l.problem == ProblemCode::kRemarkPastEnd;
    const int rule = static_cast<int>(l.problem);
    return BrokenLink(l.record, std::string(l.slot), l.number, l.value, rule, EntryRuleName(rule), l.problem,
                      remark ? names.RemarkFile.view() : names.EntryFile.view(), remark ? b.RemarkCount : b.Records);
  };
  PlantAll(kEntryDamage, rnd, b, damage, [&](const Row& row, const Planted& p) {
    PlantedDamage d{std::string(row.kind), log ? "Log" : "Schedule", std::string(row.why), {}, {}, {}};
    for (const PlantedLink& l : p.found) d.Findings.push_back(found(l));
    for (const PlantedLink& l : p.after) d.AfterRepair.push_back(found(l));
    return d;
  });

  RecordWriter w(dos);
  w.Write(names.EntryFile.view(), kEntryRecordSize, b.Entries);
  w.Write(names.EntryIndex.view(), kEntryIndexSize, b.Index);
  w.Write(names.RemarkFile.view(), kRemarkRecordSize, b.Remarks);
  w.Write(names.RemarkIndex.view(), kRemarkIndexSize, b.RemarkIndex);
  return w.First();
}

}  // namespace korvex::kit::sample
