// Mode N over any three files of a month (fuzz_files.h tells how one input
// gives them), answered y y and Enter for the suggested month, under the
// program entry with a single-user settings file. The run ends normally; the
// note file is exactly what the pass makes of it when all three files are
// there and as it was otherwise; no other file is changed, and none is
// created or removed.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "fuzz/fuzz_files.h"
#include "support/repair_models.h"

using namespace korvex;

namespace {

// The session's today is 15 MAR 91.
constexpr std::string_view kNoteFile = "MAR91NOT.QDF";
constexpr std::string_view kNoteIndex = "MAR91NOT.QDI";
constexpr std::string_view kPortionFile = "MAR91NTE.QDF";

constexpr std::array<fuzz::FileSpec, 3> kFiles = {{
    {kNoteFile, kNoteRecordSize, 8200},
    {kNoteIndex, kNoteIndexSize, 2},
    {kPortionFile, kNotePortionSize, 4000},
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzJob f(kFiles, data, size);
  const fuzz::Snapshot& before = f.before;
  const int stop = f.Run('N', "yy\r");
  if (stop != 0) std::fprintf(stderr, "Runtime error %d\n", stop);
  KORVEX_FUZZ_EXPECT(stop == 0);
  const fuzz::Snapshot after = fuzz::SnapshotOf(f.dir);
  const std::string_view note_file[] = {kNoteFile};
  KORVEX_FUZZ_EXPECT(fuzz::SameApartFrom(before, after, note_file));
  const fuzz::Bytes* notes = fuzz::FileIn(before, kNoteFile);
  const fuzz::Bytes* index = fuzz::FileIn(before, kNoteIndex);
  const fuzz::Bytes* portions = fuzz::FileIn(before, kPortionFile);
  if (notes == nullptr) return 0;
  const fuzz::Bytes& now = *fuzz::FileIn(after, kNoteFile);
  if (index != nullptr && portions != nullptr)
    KORVEX_FUZZ_EXPECT(now == test::RepairedNoteFile(*notes, *index, portions->size() / kNotePortionSize));
  else
    KORVEX_FUZZ_EXPECT(now == *notes);
  return 0;
}
