// The mode S fixtures: a table of byte-built databases, each with the links
// a pass erases, and a database whose links are all good.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "support/entry_database_builder.h"

namespace korvex::test {

inline std::int16_t Link(int record) { return static_cast<std::int16_t>(record + 1); }

// A database whose links are all good, with slots 1 to 3 in use: the other
// database of every case. If a pass visited slots of the index loaded
// before it, a case database without an index would lose links at 1 to 3.
inline EntryDatabaseBuilder GoodDatabase() {
  EntryDatabaseBuilder b(4);
  b.Reminder(1, 1, Link(2)).Primary(2, Link(1)).Remark(3, 1, 1);
  return b.InUse(1).InUse(2).InUse(3).RemarkRecords(1);
}

struct FixtureCase {
  const char* name;
  EntryDatabaseBuilder before;
  EntryDatabaseBuilder after;  // without the header mark, which every completed pass adds
};

inline std::vector<FixtureCase> FixtureCases() {
  std::vector<FixtureCase> cases;
  const auto add = [&](const char* name, EntryDatabaseBuilder before,
                       const std::function<void(EntryDatabaseBuilder&)>& erase) {
    EntryDatabaseBuilder after = before;
    erase(after);
    cases.push_back({name, std::move(before), std::move(after)});
  };
  EntryDatabaseBuilder b;

  b = EntryDatabaseBuilder(3);
  b.Reminder(1, 2, Link(2)).Primary(2, Link(1)).InUse(1).InUse(2).Remark(1, 1, 1).RemarkRecords(1);
  add("links that are returned stay", b, [](auto&) {});

  // Primary 1 lists reminder 2, which links back with -2.
  b = EntryDatabaseBuilder(3);
  b.Reminder(1, 1, Link(2)).Primary(2, -Link(1)).InUse(1).InUse(2);
  add("a negative back-link tested after its primary loses both links", b,
      [](auto& a) { a.Reminder(1, 1, 0).Primary(2, 0); });

  // Reminder 1 links back with -3 to primary 2, which lists it.
  b = EntryDatabaseBuilder(3);
  b.Primary(1, -Link(2)).Reminder(2, 1, Link(1)).InUse(1).InUse(2);
  add("a negative back-link tested before its primary survives; the primary's slot goes", b,
      [](auto& a) { a.Reminder(2, 1, 0); });

  b = EntryDatabaseBuilder(3);
  b.Primary(1, Link(2)).Reminder(2, 3, Link(2)).InUse(1).InUse(2).Primary(2, Link(2));
  add("a reminder its primary does not list loses the link; the primary keeps its own", b,
      [](auto& a) { a.Primary(1, 0); });

  // The header's bytes decide: its reminder slots hold 2 and 0x7777, its
  // primary link holds 4.
  b = EntryDatabaseBuilder(5);
  b.Reminder(0, 1, 2).Reminder(0, 2, 0x7777).Reminder(0, 3, 0x7777).Reminder(0, 4, 0x7777).Primary(0, 4);
  b.Primary(1, 1).Primary(2, -1).Reminder(3, 1, 1).Reminder(4, 2, -1);
  b.InUse(1).InUse(2).InUse(3).InUse(4);
  add("links 1 and -1 designate the header and stay only where its bytes return them", b,
      [](auto& a) { a.Primary(2, 0).Reminder(4, 2, 0); });

  b = EntryDatabaseBuilder(3);
  b.Primary(1, -32768).Reminder(2, 4, -32768).InUse(1).InUse(2);
  add("-32768 designates record 32767, which cannot be read", b, [](auto& a) { a.Primary(1, 0).Reminder(2, 4, 0); });

  // N = 4: the link value 4 is record 3, the last one; 5 is past the file.
  b = EntryDatabaseBuilder(4);
  b.Primary(1, 5).Reminder(2, 1, 5).Reminder(2, 2, -5).Primary(3, 4).Reminder(3, 1, 4);
  b.InUse(1).InUse(2).InUse(3);
  add("links past the file go, a link to the last record stays when returned", b,
      [](auto& a) { a.Primary(1, 0).Reminder(2, 1, 0).Reminder(2, 2, 0); });

  // Records 8181 and 8182 have no slot and are never visited, although
  // their own links are broken.
  b = EntryDatabaseBuilder(8183);
  b.Reminder(1, 1, Link(8181)).Reminder(1, 2, Link(8182)).Primary(8181, Link(1)).Primary(8182, Link(4));
  b.Reminder(8181, 1, 30000).InUse(1);
  add("links into records beyond 8180 are accepted when they can be read and are returned", b,
      [](auto& a) { a.Reminder(1, 2, 0); });

  b = EntryDatabaseBuilder(2);
  b.Remark(1, 1, 3).Remark(1, 2, 4).Remark(1, 3, 1).Remark(1, 17, 4).RemarkRecords(3).InUse(1);
  add("a remark link of M stays, M + 1 goes", b, [](auto& a) { a.Remark(1, 2, 0).Remark(1, 17, 0); });

  b = EntryDatabaseBuilder(2);
  b.Remark(1, 1, 1).Remark(1, 2, -2).Remark(1, 3, 15000).RemarkRecords(0).InUse(1);
  add("an empty remark file: every positive remark link goes", b, [](auto& a) { a.Remark(1, 1, 0).Remark(1, 3, 0); });

  b = EntryDatabaseBuilder(2);
  b.Remark(1, 1, 1).Remark(1, 2, 999).Primary(1, 7).InUse(1).WithoutRemarkFile();
  add("a missing remark file: no remark link goes, M is unknown", b, [](auto& a) { a.Primary(1, 0); });

  // Slot 5 is over a record the file does not have; record 2 is not in use.
  b = EntryDatabaseBuilder(3);
  b.Primary(1, 77).Primary(2, 99).InUse(5).InUse(1);
  add("a slot over a record that cannot be read, and a record without a slot, are left alone", b,
      [](auto& a) { a.Primary(1, 0); });

  b = EntryDatabaseBuilder(1);
  b.InUse(1).InUse(2).InUse(8180).RemarkRecords(2);
  add("an entry file of only its header gets its mark", b, [](auto&) {});

  // N = 3: record 3 is torn; 4 is past the file and -4 cannot be read.
  b = EntryDatabaseBuilder(4);
  b.Reminder(1, 1, Link(3)).Primary(2, -Link(3)).Primary(3, Link(1)).Records(3).TornTail(60);
  b.InUse(1).InUse(2).InUse(3);
  add("a torn last record can neither be read nor linked to", b, [](auto& a) { a.Reminder(1, 1, 0).Primary(2, 0); });

  b = EntryDatabaseBuilder(4);
  b.Primary(1, 9).Primary(2, 9).Primary(3, 9).InUse(1).InUse(2).InUse(3).WithoutEntryIndex();
  add("a missing entry index visits no slot", b, [](auto&) {});

  b = EntryDatabaseBuilder(4);
  b.Primary(1, 9).Primary(2, 9).Primary(3, 9).InUse(1).InUse(2).InUse(3).ShortEntryIndex(100);
  add("a short entry index visits no slot", b, [](auto&) {});

  return cases;
}

}  // namespace korvex::test
