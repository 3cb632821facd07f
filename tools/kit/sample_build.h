// What the three builders of the sample share (sample_entries.cpp,
// sample_notes.cpp, sample_clients.cpp): the random numbers, the words of
// the records' own content, the writing of a file of records and the table of
// planted damage each builder keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/fixed_text.h"
#include "common/problems.h"
#include "dos/dos.h"
#include "kit/sample.h"

namespace korvex::kit::sample {

inline constexpr char kDrive = 'C';

// splitmix64: the same numbers on every machine and compiler, unlike the
// standard library's distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }
  template <typename V>
  void Shuffle(V& v) {
    for (std::size_t i = v.size(); i > 1; --i)
      std::swap(v[i - 1], v[static_cast<std::size_t>(Below(static_cast<int>(i)))]);
  }

 private:
  std::uint64_t state_;
};

inline constexpr const char* kSurnames[] = {
    "ADAMS",  "BAKER",   "CARTER",  "DAWSON", "ELLIS",  "FISHER", "GARCIA", "HUGHES", "INGRAM", "JENKINS",
    "KELLER", "LAMBERT", "MORGAN",  "NOLAN",  "OWENS",  "PARKER", "QUINN",  "REYES",  "SMITH",  "TURNER",
    "UPTON",  "VAUGHN",  "WALLACE", "YOUNG",  "ZIMMER", "BROOKS", "CHAVEZ", "DUNCAN", "FOSTER", "GRAHAM",
    "HARPER", "JORDAN",  "KNIGHT",  "LOGAN",  "MURPHY", "OLSEN",  "PIERCE", "RUSSO",  "STONE",  "WEBER",
};
inline constexpr const char* kNoteTexts[] = {
    "Order more paper for the printer", "Ask about the new tax forms", "Back up the data disks on Friday",
    "Renew the office lease",           "Staff meeting moved to 3 pm", "Check the petty cash box",
    "Call the copier repair service",   "Send birthday card",          "Prepare the monthly report",
};

// "SMITH, JOHN" as "Smith, John".
std::string Capitalised(std::string_view upper);

// Stores text in a record as a length byte and its characters.
template <std::size_t N>
void PutText(std::span<std::uint8_t> record, std::size_t offset, std::string_view text) {
  FixedText<N>(text).WriteTo(record, offset);
}

// Record k of a file kept as bytes.
inline std::span<std::uint8_t> RecordOf(std::vector<std::uint8_t>& bytes, std::size_t size, int k) {
  return std::span(bytes).subspan(static_cast<std::size_t>(k) * size, size);
}

// Writes files of whole records through the record layer, going on after a
// failure; the first error, or 0.
class RecordWriter {
 public:
  explicit RecordWriter(dos::Dos& dos) : dos_(dos) {}
  void Write(std::string_view name, std::size_t size, const std::vector<std::uint8_t>& bytes);
  void Note(dos::IoResult r) {
    if (first_ == dos::kOk) first_ = r;
  }
  dos::IoResult First() const { return first_; }

 private:
  dos::Dos& dos_;
  dos::IoResult first_ = dos::kOk;
};

// A link as a planted damage left it: the record, its slot ("primary",
// "reminder", "remark", "portion") and number, the value stored there and the
// problem korvex-inspect reports for it.
struct PlantedLink {
  std::int32_t record = 0;
  std::string_view slot;
  int number = 0;
  std::int16_t value = 0;
  ProblemCode problem = ProblemCode::kNone;
};

// What one planting left: the links korvex-inspect finds broken, those it
// still finds after one run of the repair, the records of a damage that is
// no link, and words to add to the row's why.
struct Planted {
  std::vector<PlantedLink> found, after;
  std::vector<std::int32_t> records;
  std::string detail;
};
// A planting that leaves one broken link.
inline Planted BrokenLinkAt(const PlantedLink& link) {
  Planted p;
  p.found.push_back(link);
  return p;
}

// A row of a builder's table of planted damage: count plantings of one kind,
// each by plant (n counts them from 0), in the order of the table, which the
// bytes of the sample depend on.
template <typename Build>
struct DamageRow {
  std::string_view kind;
  ProblemCode problem;  // what korvex-inspect then reports; kNone: nothing
  std::string_view why;
  int count;
  Planted (*plant)(Random& rnd, Build& b, const DamageRow& row, int n);
};

// Plants every row of table into b; describe turns one planting into what the
// manifest says of it.
template <typename Build, std::size_t N, typename Describe>
void PlantAll(const DamageRow<Build> (&table)[N], Random& rnd, Build& b, std::vector<PlantedDamage>& damage,
              Describe describe) {
  for (const DamageRow<Build>& row : table)
    for (int n = 0; n < row.count; ++n) {
      const Planted p = row.plant(rnd, b, row, n);
      damage.push_back(describe(row, p));
    }
}

// The three builders: each writes its database's files with dos and adds
// what it planted to damage.
dos::IoResult WriteEntrySample(dos::Dos& dos, Random& rnd, bool log, int day0, std::vector<PlantedDamage>& damage);
dos::IoResult WriteNoteSample(dos::Dos& dos, Random& rnd, const SampleMonth& month, bool damaged,
                              std::vector<PlantedDamage>& damage);
dos::IoResult WriteClientSample(dos::Dos& dos, Random& rnd, Sample& sample);

}  // namespace korvex::kit::sample
