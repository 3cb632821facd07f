// Mode C over any client file, client index and left-over temporary file
// (fuzz_files.h tells how one input gives them; a fourth section of four or
// more bytes sets the free space of the drive), under the program entry with
// a single-user settings file. The run ends normally. No client record is
// lost or made up: the client file holds the same records as before, the
// header first, rewritten in some order exactly when the job may sort (at
// most 4000 records, more than 800 bytes free for each) and byte for byte as
// it was otherwise; the client index is exactly the index of the file as it
// is now; no other file changes, and none is left but these.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "clients/client_record.h"
#include "fuzz/fuzz_files.h"
#include "support/repair_models.h"

using namespace korvex;

namespace {

constexpr std::string_view kClientFile = "M--PRJCT.QDF";
constexpr std::string_view kClientIndex = "M--PRJCT.QDI";
constexpr std::string_view kTemp = "CLNT.$$$";

constexpr std::array<fuzz::FileSpec, 3> kFiles = {{
    {kClientFile, kClientRecordSize, 4100},
    {kClientIndex, kClientIndexSize, 2},
    {kTemp, kClientRecordSize, 20},
}};

// The whole records of a file, the header first.
std::vector<fuzz::Bytes> Records(const fuzz::Bytes& file) {
  std::vector<fuzz::Bytes> out;
  for (std::size_t at = 0; at + kClientRecordSize <= file.size(); at += kClientRecordSize)
    out.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                     file.begin() + static_cast<std::ptrdiff_t>(at + kClientRecordSize));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzJob f(kFiles, data, size);
  const fuzz::Snapshot& before = f.before;
  const auto sections = fuzz::Sections(std::span(data, size));
  if (sections.size() > 3 && sections[3].size() >= 4) {
    const auto& b = sections[3];
    f.dos.SetFreeSpace(static_cast<std::uint64_t>(b[0] | (b[1] << 8) | (b[2] << 16)) | (std::uint64_t{b[3]} << 24));
  }
  const int stop = f.Run('C', "");
  if (stop != 0) std::fprintf(stderr, "Runtime error %d\n", stop);
  KORVEX_FUZZ_EXPECT(stop == 0);
  fuzz::Snapshot after = fuzz::SnapshotOf(f.dir);

  const fuzz::Bytes* old_file = fuzz::FileIn(before, kClientFile);
  if (old_file == nullptr) {
    KORVEX_FUZZ_EXPECT(after == before);  // nothing is touched without a client file
    return 0;
  }
  const fuzz::Bytes& now = *fuzz::FileIn(after, kClientFile);
  const fuzz::Bytes* index = fuzz::FileIn(after, kClientIndex);
  KORVEX_FUZZ_EXPECT(index != nullptr && *index == test::ClientIndexOf(now));

  const std::vector<fuzz::Bytes> old_records = Records(*old_file);
  const auto n = static_cast<std::int64_t>(old_records.size());
  const std::uint64_t free = f.dos.FreeSpace('C').value_or(0);
  const bool sorts = n >= 1 && n <= 4000 && static_cast<double>(free) > 800.0 * static_cast<double>(n);
  if (sorts) {
    std::vector<fuzz::Bytes> new_records = Records(now);
    KORVEX_FUZZ_EXPECT(now.size() == static_cast<std::size_t>(n) * kClientRecordSize);
    KORVEX_FUZZ_EXPECT(new_records.front() == old_records.front());
    std::vector<fuzz::Bytes> a = old_records, b = new_records;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    KORVEX_FUZZ_EXPECT(a == b);
    KORVEX_FUZZ_EXPECT(fuzz::FileIn(after, kTemp) == nullptr);  // it became the client file
  } else {
    KORVEX_FUZZ_EXPECT(now == *old_file);
  }
  // A left-over temporary file is replaced and becomes the client file when
  // the job sorts, and stays as it was otherwise.
  const fuzz::Bytes* temp_before = fuzz::FileIn(before, kTemp);
  const fuzz::Bytes* temp_after = fuzz::FileIn(after, kTemp);
  if (sorts)
    KORVEX_FUZZ_EXPECT(temp_after == nullptr);
  else
    KORVEX_FUZZ_EXPECT(temp_before == nullptr ? temp_after == nullptr : temp_after && *temp_after == *temp_before);
  // Every other file is as it was, and there is no new one.
  fuzz::Snapshot others = before;
  for (const std::string_view name : {kClientFile, kClientIndex, kTemp}) {
    others.erase(std::string(name));
    after.erase(std::string(name));
  }
  KORVEX_FUZZ_EXPECT(after == others);
  return 0;
}
