// The sample as a whole: its months, the settings file, the order in which
// the three builders draw their random numbers, and the manifest.
#include "kit/sample.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "clients/client_files.h"
#include "common/bytes.h"
#include "common/record_file.h"
#include "common/settings_record.h"
#include "common/upper_text.h"
#include "dates/date_text.h"
#include "kit/report.h"
#include "kit/sample_build.h"
#include "notes/note_files.h"
#include "schedule/entry_database.h"

namespace korvex::kit {

namespace sample {

// Lowers each capital that does not follow a space or a hyphen; the first character stays as it
// is. "MARY-ANN O'NEIL" becomes "Mary-Ann O'neil", as an apostrophe starts no new word.
std::string Capitalised(std::string_view upper) {
  std::string s(upper);
  for (std::size_t i = 1; i < s.size(); ++i)
    if (s[i] >= 'A' && s[i] <= 'Z' && s[i - 1] != ' ' && s[i - 1] != '-') s[i] = static_cast<char>(s[i] - 'A' + 'a');
  return s;
}

// Creates the file and writes bytes in steps of size, so size must be above 0 and the length a
// whole multiple of it; otherwise the last step would reach past the end. Empty bytes leave a file
// without records.
void RecordWriter::Write(std::string_view name, std::size_t size, const std::vector<std::uint8_t>& bytes) {
  RecordFile f(dos_);
  f.Bind(name);
  IoResult r = f.Create(size);
  for (std::size_t at = 0; r == dos::kOk && at < bytes.size(); at += size)
    r = f.Write(std::span(bytes).subspan(at, size));
  // Closes even after a failed write, and the earlier error wins over that of closing, so the
  // cause is what gets noted.
  const IoResult c = f.Close();
  Note(r != dos::kOk ? r : c);
}

}  // namespace sample

namespace {

using sample::kDrive;

// The other two months: the two before, or after when there are none before.
std::vector<SampleMonth> ThreeMonths(const SampleMonth& m) {
  // Months are numbered in one row from JAN 1960 = 0, so stepping back crosses a year without a
  // special case. MAR 91 is 31 * 12 + 2 = 374 and gives 372 to 374, JAN to MAR 91; FEB 60 is 1 and
  // gives 0 to 2, JAN to MAR 60. The month asked for is always among the three, which WriteSample
  // relies on to place its damage.
  const int key = m.YearIndex * 12 + (m.Month - 1);
  const int first = key >= 2 ? key - 2 : 0;
  std::vector<SampleMonth> months;
  for (int k = first; k < first + 3; ++k) months.push_back({k % 12 + 1, k / 12});
  return months;
}

}  // namespace

std::string SampleMonth::Text() const { return std::string(MonthNameOf(Month)) + " " + YearTextOf(YearIndex).str(); }

// Takes "mar91", "MAR 91" and "MAR 1991"; a second space makes the rest three or five characters
// long and is refused.
std::optional<SampleMonth> ParseSampleMonth(std::string_view text) {
  const std::string u = UpperText(text);
  // Three letters and two digits are the least possible, and the test keeps the substr(3) below
  // within the text.
  if (u.size() < 5) return std::nullopt;
  int month = 0;
  for (int m = 1; m <= 12; ++m)
    if (std::string_view(u).substr(0, 3) == MonthNameOf(m)) month = m;
  std::string_view rest = std::string_view(u).substr(3);
  if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  if (month == 0 || (rest.size() != 2 && rest.size() != 4)) return std::nullopt;
  if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  // Cannot throw: the rest is known to be two or four digits.
  int year = std::stoi(std::string(rest));
  // 60 to 99 mean 1960 to 1999 and 00 to 59 mean 2000 to 2059, of which the range test below still
  // refuses 50 to 59.
  if (rest.size() == 2) year += year >= 60 ? 1900 : 2000;
  const SampleMonth m{month, year - 1960};
  // Day numbers end on 16 SEP 2049.
  if (m.YearIndex < 0 || m.YearIndex > 89 || (m.YearIndex == 89 && month > 9)) return std::nullopt;
  return m;
}

SampleMonth MonthOfDate(const dos::Date& date) { return {date.month, date.year - 1960}; }

std::vector<std::string> SampleFileNames(const SampleMonth& month) {
  // Twenty names in all: the settings file, four for each entry database, two for the clients and
  // three for each of the three months.
  std::vector<std::string> names{kSettingsFileName};
  for (const EntryDatabaseKind kind : {EntryDatabaseKind::kSchedule, EntryDatabaseKind::kLog}) {
    const EntryDatabaseNames n = EntryDatabaseNamesOf(kDrive, kind);
    for (const FileName* f : {&n.EntryFile, &n.EntryIndex, &n.RemarkFile, &n.RemarkIndex}) names.push_back(f->str());
  }
  const ClientFileNames c = ClientFileNamesOf(kDrive);
  for (const FileName* f : {&c.ClientFile, &c.ClientIndex}) names.push_back(f->str());
  for (const SampleMonth& m : ThreeMonths(month)) {
    const NoteFileNames notes = NoteFileNamesOf(kDrive, MonthNameOf(m.Month), YearTextOf(m.YearIndex).view());
    for (const FileName* f : {&notes.NoteFile, &notes.NoteIndex, &notes.PortionFile}) names.push_back(f->str());
  }
  return names;
}

// The same seed and month give the same draws only while the builders run in this order, since all
// share one generator: a draw added in one shifts everything after it. A failure does not stop the
// later builders; each result is noted in w.
dos::IoResult WriteSample(dos::Dos& dos, std::uint64_t seed, const SampleMonth& month, Sample& sample) {
  sample = Sample{};
  sample.Seed = seed;
  sample.Month = month;
  sample.Months = ThreeMonths(month);
  sample.Files = SampleFileNames(month);
  // The month adds at most 89 * 12 + 9 = 1077, far less than the factor, so neighbouring seeds
  // with different months do not meet. Seed 1 with MAR 91 gives 1000003 + 375 = 1000378.
  sample::Random rnd(seed * 1000003u + static_cast<std::uint64_t>(month.YearIndex * 12 + month.Month));
  sample::RecordWriter w(dos);

  // Single-user, data and lock drive C, white on blue.
  std::vector<std::uint8_t> settings(kSettingsRecordSize, 0);
  settings[kDataDriveOffset] = kDrive;
  settings[kLockDriveOffset] = kDrive;
  SetInt16(settings, kBackgroundColourOffset, 1);
  SetInt16(settings, kForegroundColourOffset, 15);
  Real6().WriteTo(settings, kMultiUserSettingOffset);
  w.Write(kSettingsFileName, kSettingsRecordSize, settings);

  // MAR 91 gives 1 + 31 * 365 = 11316; leap days and the month itself are left out.
  const int day0 = 1 + month.YearIndex * 365;  // near the month: the entries' content only
  for (const bool log : {true, false}) w.Note(sample::WriteEntrySample(dos, rnd, log, day0, sample.Damage));
  for (const SampleMonth& m : sample.Months) {
    // Only the month asked for is built as damaged; the other two are passed as undamaged.
    const bool damaged = m.Month == month.Month && m.YearIndex == month.YearIndex;
    w.Note(sample::WriteNoteSample(dos, rnd, m, damaged, sample.Damage));
  }
  w.Note(sample::WriteClientSample(dos, rnd, sample));
  return w.First();
}

std::string ManifestJson(const Sample& sample) {
  JsonWriter j;
  j.BeginObject();
  j.Key("seed").Value(static_cast<std::int64_t>(sample.Seed));
  j.Key("month").Value(sample.Month.Text());
  j.Key("note_months").BeginArray();
  for (const SampleMonth& m : sample.Months) j.Value(m.Text());
  j.EndArray();
  j.Key("files").BeginArray();
  for (const std::string& f : sample.Files) j.Value(f);
  j.EndArray();
  j.Key("mixed_case_names").Value(sample.MixedCaseNames);
  j.Key("damage").BeginArray();
  for (const PlantedDamage& d : sample.Damage) {
    j.BeginObject();
    j.Key("kind").Value(d.Kind);
    // The problem of the table that the damage gives, as korvex-inspect and
    // the report of the repair name it; none for damage nothing reports.
    const int code = !d.Findings.empty() ? d.Findings[0].Code : !d.Problems.empty() ? d.Problems[0].Code : 0;
    // Link findings come before problems when the code is chosen, and 0 means neither exists. Both
    // keys are then written as null, so each damage object has the same members.
    if (code != 0) {
      j.Key("code").Value(code);
      j.Key("problem").Value(ProblemOf(static_cast<ProblemCode>(code)).name);
    } else {
      j.Key("code").Null();
      j.Key("problem").Null();
    }
    j.Key("database").Value(d.Database);
    j.Key("explanation").Value(d.Explanation);
    j.Key("links");
    WriteLinks(j, d.Findings);
    j.Key("links_after_repair");
    WriteLinks(j, d.AfterRepair);
    j.Key("problems");
    WriteProblems(j, d.Problems);
    j.EndObject();
  }
  j.EndArray();
  j.EndObject();
  return j.str();
}

}  // namespace korvex::kit
