// Mode S: the largest Schedule and Log databases the format allows, and a
// typical one.
#include <cstdint>

#include "harness.h"
#include "support/entry_database_builder.h"

namespace korvex::bench {

namespace {

using test::EntryDatabaseBuilder;
using test::EntryDb;

std::int16_t Link(int record) { return static_cast<std::int16_t>(record + 1); }

// 8180 entries in groups of five: a primary event and its four reminders,
// every link slot used. Good links mixed with links past the file, negative
// back-links, links the other side does not return, and remark links beyond
// the 15000 remarks.
EntryDatabaseBuilder Largest() {
  EntryDatabaseBuilder b(kEntrySlots + 1);
  b.RemarkRecords(15000);
  for (int p = 1; p <= kEntrySlots; p += 5) {
    const int group = (p - 1) / 5;
    // The primary's own primary link: an earlier primary that does not list
    // it, or in every seventh group a record past the file.
    b.Primary(p, group % 7 == 0 ? std::int16_t{9000} : Link(p > 5 ? p - 5 : 0));
    for (int j = 1; j <= 4; ++j) {
      const int r = p + j;
      b.Reminder(p, j, Link(r));
      // Every third group's first reminder links back negatively.
      b.Primary(r, group % 3 == 0 && j == 1 ? static_cast<std::int16_t>(-Link(p)) : Link(p));
      // A reminder's own reminder slots name its siblings, which never
      // return the link; in every eleventh group they lie past the file.
      for (int k = 1; k <= 4; ++k) b.Reminder(r, k, group % 11 == 0 ? std::int16_t{-9100} : Link(p + (j + k) % 5));
    }
  }
  for (int r = 1; r <= kEntrySlots; ++r) {
    b.InUse(r);
    for (int k = 1; k <= kRemarkSlots; ++k)
      b.Remark(r, k, static_cast<std::int16_t>((r * kRemarkSlots + k) * 7919 % 20000 + 1));
  }
  return b;
}

// A few hundred entries: primary events with two reminders each, a few
// remarks, and now and then a broken link.
EntryDatabaseBuilder Typical(int entries) {
  EntryDatabaseBuilder b(entries + 1);
  b.RemarkRecords(2 * entries);
  int remark = 0;
  for (int p = 1; p + 2 <= entries; p += 3) {
    for (int j = 1; j <= 2; ++j) {
      b.Reminder(p, j, Link(p + j));
      b.Primary(p + j, Link(p));
    }
  }
  for (int r = 1; r <= entries; ++r) {
    b.InUse(r);
    for (int k = 1; k <= r % 4; ++k) b.Remark(r, k, static_cast<std::int16_t>(++remark));
    if (r % 50 == 0) b.Remark(r, 4, static_cast<std::int16_t>(3 * entries));
  }
  return b;
}

const bool added = AddJobCase({.name = "S/largest",
                               .mode = 'S',
                               .keys = "YY",
                               .build =
                                   [](const test::TempDir& dir) {
                                     const EntryDatabaseBuilder b = Largest();
                                     b.WriteTo(dir, EntryDb::Log);
                                     b.WriteTo(dir, EntryDb::Schedule);
                                   }}) &&
                   AddJobCase({.name = "S/typical", .mode = 'S', .keys = "YY", .build = [](const test::TempDir& dir) {
                                 Typical(300).WriteTo(dir, EntryDb::Log);
                                 Typical(400).WriteTo(dir, EntryDb::Schedule);
                               }});

}  // namespace

}  // namespace korvex::bench
