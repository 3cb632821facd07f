// The data files of a job made from one fuzz input, and a session that runs
// the job over them.
//
// The input is a row of sections, one per file in a fixed order, separated by
// kSeparator. The first byte of a section says how its file is made:
//   mode % 4 == 0: the file is missing;
//   1: the rest of the section is the file, byte for byte;
//   2: the next two bytes (little-endian) give a record count: below 32768
//      it is n mod 64, from 32768 on (n - 32768) mod (the file's most records
//      + 1), so that most inputs make small files and quick runs; the file is
//      that many records of the rest of the section repeated (of zero bytes
//      when nothing is left);
//   3: as 2, of zero bytes, and the rest of the section is a list of patches of
//      five bytes each: a 24-bit byte offset and the 16-bit value stored there
//      (all numbers little-endian).
// Sections the input lacks are missing files. So a short input can describe
// a full index or an entry file of thousands of records with a few links.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/run_time_stop.h"
#include "fuzz/fuzz_session.h"
#include "shell/program.h"
#include "support/dir_snapshot.h"
#include "support/settings_file.h"
#include "support/temp_dir.h"

namespace korvex::fuzz {

using test::Bytes;

inline constexpr std::string_view kSeparator = "\n##\n";

struct FileSpec {
  std::string_view name;
  std::size_t record_size;
  std::size_t most_records;
};

// The sections of data, in order.
inline std::vector<std::span<const std::uint8_t>> Sections(std::span<const std::uint8_t> data) {
  std::vector<std::span<const std::uint8_t>> out;
  const auto* sep = reinterpret_cast<const std::uint8_t*>(kSeparator.data());
  for (;;) {
    const auto at = std::search(data.begin(), data.end(), sep, sep + kSeparator.size());
    out.push_back(data.first(static_cast<std::size_t>(at - data.begin())));
    if (at == data.end()) return out;
    data = data.subspan(static_cast<std::size_t>(at - data.begin()) + kSeparator.size());
  }
}

// The file one section describes; false for a missing file.
inline bool FileOf(std::span<const std::uint8_t> section, const FileSpec& kind, Bytes& file) {
  file.clear();
  if (section.empty()) return false;
  const int mode = section[0] % 4;
  std::span<const std::uint8_t> rest = section.subspan(1);
  if (mode == 0) return false;
  if (mode == 1) {
    file.assign(rest.begin(), rest.end());
    return true;
  }
  std::size_t n = 0;
  if (rest.size() >= 2) n = static_cast<std::size_t>(rest[0] | (rest[1] << 8));
  rest = rest.subspan(std::min<std::size_t>(2, rest.size()));
  n = n < 0x8000 ? n % 64 : (n - 0x8000) % (kind.most_records + 1);
  file.assign(n * kind.record_size, 0);
  if (mode == 2) {
    if (!rest.empty())
      for (std::size_t i = 0; i < file.size(); ++i) file[i] = rest[i % rest.size()];
    return true;
  }
  for (std::size_t p = 0; p + 5 <= rest.size(); p += 5) {
    const std::size_t at = static_cast<std::size_t>(rest[p] | (rest[p + 1] << 8) | (rest[p + 2] << 16));
    if (at + 2 > file.size()) continue;
    file[at] = rest[p + 3];
    file[at + 1] = rest[p + 4];
  }
  return true;
}

// Writes the files that data describes into dir.
inline void WriteFiles(const test::TempDir& dir, std::span<const FileSpec> specs, const std::uint8_t* data,
                       std::size_t size) {
  const auto sections = Sections(std::span(data, size));
  Bytes file;
  for (std::size_t i = 0; i < specs.size() && i < sections.size(); ++i)
    if (FileOf(sections[i], specs[i], file)) dir.Write(specs[i].name, file);
}

using test::FileIn;
using test::SameApartFrom;
using test::Snapshot;
using test::SnapshotOf;

// A session over a data directory with a single-user settings file and the
// job's files from one input, and what the directory held before the run.
struct FuzzJob : FuzzSession {
  FuzzJob(std::span<const FileSpec> specs, const std::uint8_t* data, std::size_t size) {
    test::SettingsFile{}.WriteTo(dir);
    WriteFiles(dir, specs, data, size);
    before = SnapshotOf(dir);
  }
  // The job of mode under the program entry, with answers typed: the error of
  // its run-time stop, or 0. A job that waits for more keys is a finding.
  int Run(char mode, std::string_view answers) {
    keys.Type(answers);
    try {
      ProgramEntry(s, mode);
    } catch (const RunTimeStop& e) {
      return e.code;
    } catch (const ProgramEnd&) {
      KORVEX_FUZZ_EXPECT(!"the job waited for more keys than it was given");
    }
    return 0;
  }

  Snapshot before;
};

}  // namespace korvex::fuzz
