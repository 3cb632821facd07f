// Mode N: the fullest month the format allows, and a typical one.
#include <cstdint>

#include "harness.h"
#include "support/note_month_files.h"

namespace korvex::bench {

namespace {

using test::NoteMonthFiles;

// The answers to both questions and the month, typed as the user would.
constexpr const char* kKeys = "YYMAR 91\r";

// A few hundred notes, most with a few portions, now and then a link past
// the portion file.
NoteMonthFiles Typical(int notes) {
  NoteMonthFiles f(notes + 1, 2 * notes);
  int portion = 0;
  for (int n = 1; n <= notes; ++n) {
    f.Entry(n, static_cast<std::int16_t>(n));
    for (int k = 1; k <= n % 4; ++k) f.Link(n, k, static_cast<std::int16_t>(++portion));
    if (n % 50 == 0) f.Link(n, 4, static_cast<std::int16_t>(3 * notes));
  }
  return f;
}

const bool added =
    AddJobCase({.name = "N/full",
                .mode = 'N',
                .keys = kKeys,
                .build = [](const test::TempDir& dir) { NoteMonthFiles::FullMonth().WriteTo(dir, "MAR91"); }}) &&
    AddJobCase({.name = "N/typical", .mode = 'N', .keys = kKeys, .build = [](const test::TempDir& dir) {
                  Typical(300).WriteTo(dir, "MAR91");
                }});

}  // namespace

}  // namespace korvex::bench
