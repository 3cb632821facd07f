// Mode S over any eight files of the Schedule and Log databases (fuzz_files.h
// tells how one input gives them), answered y y, under the program entry with
// a single-user settings file. The run ends normally or with the run-time
// stop of a missing (103) or empty (100) entry file; each database is then
// either as it was or exactly what a completed pass makes of it; no other
// file is changed, and none is created or removed.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz/fuzz_files.h"
#include "support/repair_models.h"

using namespace korvex;

namespace {

constexpr std::size_t kMostEntries = 8200;  // a little past the last slot
constexpr std::size_t kMostRemarks = 2000;

struct Database {
  std::string_view entry_file, entry_index, remark_file;
};
constexpr Database kLog{"M--WORK.QDF", "M--WORK.QDI", "WORKMMO.QDF"};
constexpr Database kSchedule{"M--JOURN.QDF", "M--JOURN.QDI", "APPTMMO.QDF"};

constexpr std::array<fuzz::FileSpec, 8> kFiles = {{
    {"M--WORK.QDF", kEntryRecordSize, kMostEntries},
    {"M--WORK.QDI", kEntryIndexSize, 2},
    {"WORKMMO.QDF", kRemarkRecordSize, kMostRemarks},
    {"WORKMMO.QDI", kRemarkIndexSize, 2},
    {"M--JOURN.QDF", kEntryRecordSize, kMostEntries},
    {"M--JOURN.QDI", kEntryIndexSize, 2},
    {"APPTMMO.QDF", kRemarkRecordSize, kMostRemarks},
    {"APPTMMO.QDI", kRemarkIndexSize, 2},
}};

// The entry file a completed pass leaves; nothing when there is no entry file.
std::optional<fuzz::Bytes> Repaired(const fuzz::Snapshot& before, const Database& db) {
  const fuzz::Bytes* entries = fuzz::FileIn(before, db.entry_file);
  if (entries == nullptr) return std::nullopt;
  std::optional<std::int64_t> remarks;
  if (const fuzz::Bytes* r = fuzz::FileIn(before, db.remark_file)) remarks = r->size() / kRemarkRecordSize;
  return test::RepairedEntryFile(*entries, fuzz::FileIn(before, db.entry_index), remarks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzJob f(kFiles, data, size);
  const fuzz::Snapshot& before = f.before;
  const int stop = f.Run('S', "yy");
  KORVEX_FUZZ_EXPECT(stop == 0 || stop == dos::kDiskReadError || stop == dos::kFileNotOpen);
  const fuzz::Snapshot after = fuzz::SnapshotOf(f.dir);
  const std::string_view entry_files[] = {kLog.entry_file, kSchedule.entry_file};
  KORVEX_FUZZ_EXPECT(fuzz::SameApartFrom(before, after, entry_files));
  for (const Database& db : {kLog, kSchedule}) {
    const std::optional<fuzz::Bytes> repaired = Repaired(before, db);
    if (!repaired) continue;
    const fuzz::Bytes& now = *fuzz::FileIn(after, db.entry_file);
    if (stop == 0)
      KORVEX_FUZZ_EXPECT(now == *repaired);
    else
      KORVEX_FUZZ_EXPECT(now == *repaired || now == *fuzz::FileIn(before, db.entry_file));
  }
  return 0;
}
