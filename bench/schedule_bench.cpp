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
                                     const EntryDatabaseBuilder b = test::LargestEntryDatabase();
                                     b.WriteTo(dir, EntryDb::Log);
                                     b.WriteTo(dir, EntryDb::Schedule);
                                   }}) &&
                   AddJobCase({.name = "S/typical", .mode = 'S', .keys = "YY", .build = [](const test::TempDir& dir) {
                                 Typical(300).WriteTo(dir, EntryDb::Log);
                                 Typical(400).WriteTo(dir, EntryDb::Schedule);
                               }});

}  // namespace

}  // namespace korvex::bench
