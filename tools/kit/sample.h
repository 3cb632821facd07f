// The sample data of korvex-sample: a complete data directory of the suite
// (settings, the Schedule and Log databases, three months of notes and the
// client list) with a known mix of damage, the same bytes for the same seed
// and month. The manifest says what was planted, what korvex-inspect finds
// because of it, and what it still finds after modes S, N and C.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "kit/inspection.h"

namespace korvex::kit {

struct SampleMonth {
  int Month = 0;             // 1 to 12
  int YearIndex = 0;         // the year minus 1960, 0 to 89
  std::string Text() const;  // "MAR 91"
};

// "MAR 91", "mar91" or "Mar 1991": the month, or nothing for a text that is
// none or lies outside JAN 60 to SEP 49, the months that have day numbers.
std::optional<SampleMonth> ParseSampleMonth(std::string_view text);
SampleMonth MonthOfDate(const dos::Date& date);

// A planted damage: its kind, where it is, and the links of the database
// that korvex-inspect then reports, before and after the repair.
struct PlantedDamage {
  std::string Kind;
  std::string Database;  // as DatabaseReport::Name
  std::string Explanation;
  std::vector<LinkFinding> Findings;     // as the files stand after writing
  std::vector<LinkFinding> AfterRepair;  // after one run of the mode that treats the database
  std::vector<Problem> Problems;         // not links: the torn tail, the client order
};

struct Sample {
  std::uint64_t Seed = 1;
  SampleMonth Month;                // the one with damage
  std::vector<SampleMonth> Months;  // all three, in calendar order
  std::vector<std::string> Files;   // the DOS names written
  std::vector<PlantedDamage> Damage;
  std::int32_t MixedCaseNames = 0;
};

// The DOS names the sample writes for month (data drive C).
std::vector<std::string> SampleFileNames(const SampleMonth& month);

// Writes the sample into the current directory of dos; the first error of a
// file operation, or 0. What was written is described in sample.
dos::IoResult WriteSample(dos::Dos& dos, std::uint64_t seed, const SampleMonth& month, Sample& sample);

std::string ManifestJson(const Sample& sample);

}  // namespace korvex::kit
