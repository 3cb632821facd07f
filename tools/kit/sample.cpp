#include "kit/sample.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <optional>
#include <string_view>

#include "clients/client_files.h"
#include "clients/client_record.h"
#include "common/bytes.h"
#include "common/fixed_text.h"
#include "common/record_file.h"
#include "common/settings_record.h"
#include "common/upper_text.h"
#include "dates/date_text.h"
#include "kit/report.h"
#include "notes/note_files.h"
#include "schedule/entry_database.h"
#include "schedule/link_rules.h"

namespace korvex::kit {

namespace {

constexpr char kDrive = 'C';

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
  template <typename T>
  const T& Pick(const T* items, std::size_t n) {
    return items[Below(static_cast<int>(n))];
  }
  template <typename V>
  void Shuffle(V& v) {
    for (std::size_t i = v.size(); i > 1; --i)
      std::swap(v[i - 1], v[static_cast<std::size_t>(Below(static_cast<int>(i)))]);
  }

 private:
  std::uint64_t state_;
};

constexpr const char* kSurnames[] = {
    "ADAMS",  "BAKER",   "CARTER",  "DAWSON", "ELLIS",  "FISHER", "GARCIA", "HUGHES", "INGRAM", "JENKINS",
    "KELLER", "LAMBERT", "MORGAN",  "NOLAN",  "OWENS",  "PARKER", "QUINN",  "REYES",  "SMITH",  "TURNER",
    "UPTON",  "VAUGHN",  "WALLACE", "YOUNG",  "ZIMMER", "BROOKS", "CHAVEZ", "DUNCAN", "FOSTER", "GRAHAM",
    "HARPER", "JORDAN",  "KNIGHT",  "LOGAN",  "MURPHY", "OLSEN",  "PIERCE", "RUSSO",  "STONE",  "WEBER",
};
constexpr const char* kFirstNames[] = {
    "ANNA", "BRIAN",  "CLARA", "DAVID", "EMMA",  "FRANK", "GRACE", "HENRY", "IRIS",  "JACK",
    "JANE", "JOHN",   "KAREN", "LEO",   "MARIA", "NICK",  "OLIVE", "PAUL",  "ROSE",  "SAM",
    "TINA", "VICTOR", "WENDY", "ALAN",  "BETH",  "CARL",  "DIANA", "ERIC",  "FIONA", "GEORGE",
};
constexpr const char* kAppointments[] = {
    "Meeting with",  "Call",           "Lunch with",        "Review contract of", "Site visit,",
    "Dentist, then", "Quarterly call", "Invoice follow-up", "Training with",      "Interview",
};
constexpr const char* kWork[] = {
    "Drafted letter to",
    "Reconciled account of",
    "Phoned",
    "Prepared quote for",
    "Filed papers of",
    "Updated ledger,",
    "Visited",
    "Emailed",
    "Checked order of",
    "Met",
};
constexpr const char* kNoteTexts[] = {
    "Order more paper for the printer", "Ask about the new tax forms", "Back up the data disks on Friday",
    "Renew the office lease",           "Staff meeting moved to 3 pm", "Check the petty cash box",
    "Call the copier repair service",   "Send birthday card",          "Prepare the monthly report",
};

std::string Capitalised(std::string_view upper) {
  std::string s(upper);
  for (std::size_t i = 1; i < s.size(); ++i)
    if (s[i] >= 'A' && s[i] <= 'Z' && s[i - 1] != ' ' && s[i - 1] != '-') s[i] = static_cast<char>(s[i] - 'A' + 'a');
  return s;
}

std::string Lower(std::string_view upper) {
  std::string s(upper);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Stores text in a record as a length byte and its characters.
template <std::size_t N>
void PutText(std::span<std::uint8_t> record, std::size_t offset, std::string_view text) {
  FixedText<N>(text).WriteTo(record, offset);
}

// A file of whole records, written through the record layer.
dos::IoResult WriteRecords(dos::Dos& dos, std::string_view name, std::size_t size,
                           const std::vector<std::uint8_t>& bytes) {
  RecordFile f(dos);
  f.Bind(name);
  IoResult r = f.Create(size);
  for (std::size_t at = 0; r == dos::kOk && at < bytes.size(); at += size)
    r = f.Write(std::span(bytes).subspan(at, size));
  const IoResult c = f.Close();
  return r != dos::kOk ? r : c;
}

// Record k of a file kept as bytes.
std::span<std::uint8_t> RecordOf(std::vector<std::uint8_t>& bytes, std::size_t size, int k) {
  return std::span(bytes).subspan(static_cast<std::size_t>(k) * size, size);
}

// One entry database being built: the entry file and the two indexes as
// bytes, the entries handed out in a random order.
struct EntryBuild {
  std::string Name;
  std::vector<std::uint8_t> Entries, Index, Remarks, RemarkIndex;
  std::vector<int> Fresh;  // entries with no link yet, in the order they are handed out
  int Records = 0;         // header included
  int RemarkCount = 0;

  std::span<std::uint8_t> Entry(int i) { return RecordOf(Entries, kEntryRecordSize, i); }
  int Take() {
    const int i = Fresh.back();
    Fresh.pop_back();
    return i;
  }
  void Primary(int r, std::int16_t v) { SetInt16(Entry(r), kPrimaryLinkOffset, v); }
  void Reminder(int p, int j, std::int16_t w) { SetInt16(Entry(p), ReminderLinkOffset(j), w); }
  void Remark(int e, int k, std::int16_t v) { SetInt16(Entry(e), RemarkLinkOffset(k), v); }
  void NotInUse(int i) { SetInt16(Index, 2 * static_cast<std::size_t>(i - 1), 0); }
};

void BuildEntryDatabase(Random& rnd, EntryBuild& b, bool log, int day0, std::vector<PlantedDamage>& damage) {
  const int entries = rnd.Between(240, 360);
  b.Records = entries + 1;
  b.Entries.assign(static_cast<std::size_t>(b.Records) * kEntryRecordSize, 0);
  b.Index.assign(kEntryIndexSize, 0);
  b.RemarkIndex.assign(kRemarkIndexSize, 0);
  for (int i = 1; i <= entries; ++i) {
    // The entry's own content, which KORVEX carries: a day and a text.
    auto e = b.Entry(i);
    const int day = day0 + rnd.Below(28);
    SetInt16(e, 2, static_cast<std::int16_t>(day));
    std::string text = log ? rnd.Pick(kWork, std::size(kWork)) : rnd.Pick(kAppointments, std::size(kAppointments));
    text += " ";
    text += Capitalised(rnd.Pick(kSurnames, std::size(kSurnames)));
    PutText<60>(e, 4, text);
    SetInt16(b.Index, 2 * static_cast<std::size_t>(i - 1), static_cast<std::int16_t>(day));
  }
  b.Fresh.resize(static_cast<std::size_t>(entries));
  std::iota(b.Fresh.begin(), b.Fresh.end(), 1);
  rnd.Shuffle(b.Fresh);

  // Sound links: primary events with one to four reminders each, before or
  // after them in the file.
  for (int n = rnd.Between(25, 35); n > 0; --n) {
    const int p = b.Take();
    const int count = rnd.Between(1, kReminderSlots);
    for (int j = 1; j <= count; ++j) {
      const int r = b.Take();
      b.Reminder(p, j, static_cast<std::int16_t>(r + 1));
      b.Primary(r, static_cast<std::int16_t>(p + 1));
    }
  }
  // Remarks: up to three for four entries in ten, each its own record.
  for (int i = 1; i <= entries; ++i) {
    if (!rnd.Chance(40)) continue;
    for (int k = 1, n = rnd.Between(1, 3); k <= n; ++k) b.Remark(i, k, static_cast<std::int16_t>(++b.RemarkCount));
  }
  // The last remark record is linked: a link equal to the count holds.
  const int with_last = b.Take();
  b.Remark(with_last, kRemarkSlots, static_cast<std::int16_t>(++b.RemarkCount));
  b.Remarks.assign(static_cast<std::size_t>(b.RemarkCount) * kRemarkRecordSize, ' ');
  for (int m = 0; m < b.RemarkCount; ++m)
    PutText<79>(RecordOf(b.Remarks, kRemarkRecordSize, m), 0, rnd.Pick(kNoteTexts, std::size(kNoteTexts)));

  const int N = b.Records, M = b.RemarkCount;
  const EntryDatabaseNames names =
      EntryDatabaseNamesOf(kDrive, log ? EntryDatabaseKind::kLog : EntryDatabaseKind::kSchedule);
  const FileName& entry_file = names.EntryFile;
  const FileName& remark_file = names.RemarkFile;
  // A broken link as korvex-inspect finds it, with the same code and sentence.
  const auto EntryLink = [&](std::int32_t entry, std::string slot, int number, std::int16_t value, LinkRule rule) {
    const bool remark = rule == LinkRule::kRemarkPastEnd;
    return BrokenLink(entry, std::move(slot), number, value, static_cast<int>(rule),
                      EntryRuleName(static_cast<int>(rule)), static_cast<ProblemCode>(rule),
                      remark ? remark_file.view() : entry_file.view(), remark ? M : N);
  };
  const auto plant = [&](std::string kind, std::string why, std::vector<LinkFinding> found,
                         std::vector<LinkFinding> after = {}) {
    damage.push_back({std::move(kind), b.Name, std::move(why), std::move(found), std::move(after), {}});
  };
  const auto slot = [&] { return rnd.Between(1, kReminderSlots); };

  for (int n = 0; n < 3; ++n) {
    const int r = b.Take(), p = b.Take();
    b.Primary(r, static_cast<std::int16_t>(p + 1));
    plant("primary-not-returned", "a reminder names a primary event that does not list it",
          {EntryLink(r, "primary", 0, static_cast<std::int16_t>(p + 1), LinkRule::kPrimaryNotReturned)});
  }
  for (int n = 0; n < 3; ++n) {
    const int p = b.Take(), r = b.Take(), j = slot();
    b.Reminder(p, j, static_cast<std::int16_t>(r + 1));
    plant("reminder-not-returned", "a primary event lists a reminder that does not name it",
          {EntryLink(p, "reminder", j, static_cast<std::int16_t>(r + 1), LinkRule::kReminderNotReturned)});
  }
  for (int n = 0; n < 3; ++n) {
    const int r = b.Take();
    // Also one negative value, whose magnitude lies past the end.
    const auto v = static_cast<std::int16_t>((n == 2 ? -1 : 1) * (N + 1 + rnd.Below(40)));
    b.Primary(r, v);
    plant("primary-past-end", "a primary-event link past the end of the entry file",
          {EntryLink(r, "primary", 0, v, LinkRule::kNoRecord)});
  }
  for (int n = 0; n < 2; ++n) {
    const int p = b.Take(), j = slot();
    const auto w = static_cast<std::int16_t>(N + 1 + rnd.Below(40));
    b.Reminder(p, j, w);
    plant("reminder-past-end", "a reminder link past the end of the entry file",
          {EntryLink(p, "reminder", j, w, LinkRule::kNoRecord)});
  }
  for (int n = 0; n < 4; ++n) {
    const int e = b.Take(), k = rnd.Between(1, kRemarkSlots);
    const auto v = static_cast<std::int16_t>(M + 1 + rnd.Below(20));
    b.Remark(e, k, v);
    plant("remark-past-end", "a remark link past the end of the remark file",
          {EntryLink(e, "remark", k, v, LinkRule::kRemarkPastEnd)});
  }
  // Back-links whose repair depends on which entry comes first in the file.
  // The reminder's primary-event link is negative, which never returns a
  // reminder link: the primary event loses its slot, and a reminder before
  // it was tested while the slot was still there.
  for (int n = 0; n < 3; ++n) {
    int r = b.Take(), p = b.Take();
    const bool reminder_first = n < 2;
    if ((r < p) != reminder_first) std::swap(r, p);
    const int j = slot();
    b.Reminder(p, j, static_cast<std::int16_t>(r + 1));
    b.Primary(r, static_cast<std::int16_t>(-(p + 1)));
    std::vector<LinkFinding> after;
    if (reminder_first)
      after.push_back(EntryLink(r, "primary", 0, static_cast<std::int16_t>(-(p + 1)), LinkRule::kPrimaryNotReturned));
    plant(reminder_first ? "negative-primary-link, reminder first" : "negative-primary-link, primary first",
          "a reminder's primary-event link is negative while the primary event lists it",
          {EntryLink(p, "reminder", j, static_cast<std::int16_t>(r + 1), LinkRule::kReminderNotReturned)},
          std::move(after));
  }
  // The primary event lists the reminder with a negative link, which is not
  // the reminder's record number plus 1: the reminder loses its link, and a
  // primary event before it was tested while the link was still there.
  for (int n = 0; n < 3; ++n) {
    int r = b.Take(), p = b.Take();
    const bool primary_first = n < 2;
    if ((p < r) != primary_first) std::swap(r, p);
    const int j = slot();
    b.Reminder(p, j, static_cast<std::int16_t>(-(r + 1)));
    b.Primary(r, static_cast<std::int16_t>(p + 1));
    std::vector<LinkFinding> after;
    if (primary_first)
      after.push_back(EntryLink(p, "reminder", j, static_cast<std::int16_t>(-(r + 1)), LinkRule::kReminderNotReturned));
    plant(primary_first ? "negative-reminder-link, primary first" : "negative-reminder-link, reminder first",
          "a primary event lists its reminder with a negative link",
          {EntryLink(r, "primary", 0, static_cast<std::int16_t>(p + 1), LinkRule::kPrimaryNotReturned)},
          std::move(after));
  }
  // Entries that the index marks as not in use are never tested, whatever
  // their links hold.
  for (int n = 0; n < 4; ++n) {
    const int e = b.Take();
    b.NotInUse(e);
    b.Primary(e, static_cast<std::int16_t>(N + 7 + n));
    b.Remark(e, 1, static_cast<std::int16_t>(M + 3));
    plant("not-in-use", "an entry the index marks as free holds broken links: nothing is reported", {});
  }
}

struct NoteBuild {
  std::vector<std::uint8_t> Notes, Index, Portions;
};

void BuildNoteMonth(Random& rnd, NoteBuild& b, bool damaged, const std::string& database, std::string_view portion_file,
                    std::vector<PlantedDamage>& damage) {
  const int notes = damaged ? rnd.Between(150, 240) : rnd.Between(60, 120);
  b.Notes.assign(static_cast<std::size_t>(notes + 1) * kNoteRecordSize, 0);
  b.Index.assign(kNoteIndexSize, 0);
  int portions = 0;
  std::vector<int> order(static_cast<std::size_t>(notes));
  std::iota(order.begin(), order.end(), 1);
  for (int n = 1; n <= notes; ++n) {
    auto note = RecordOf(b.Notes, kNoteRecordSize, n);
    PutText<100>(note, 0, rnd.Pick(kNoteTexts, std::size(kNoteTexts)));
    SetInt16(b.Index, 2 * static_cast<std::size_t>(n - 1), static_cast<std::int16_t>(rnd.Between(1, 28)));
    if (!rnd.Chance(55)) continue;
    for (int k = 1, c = rnd.Between(1, 5); k <= c; ++k)
      SetInt16(note, PortionLinkOffset(k), static_cast<std::int16_t>(++portions));
  }
  b.Portions.assign(static_cast<std::size_t>(portions) * kNotePortionSize, ' ');
  for (int r = 0; r < portions; ++r)
    PutText<79>(RecordOf(b.Portions, kNotePortionSize, r), 0, rnd.Pick(kNoteTexts, std::size(kNoteTexts)));
  if (!damaged) return;

  rnd.Shuffle(order);
  std::size_t next = 0;
  const auto link = [&](int n, int k, std::int16_t v, std::string kind, std::string why, bool in_use) {
    SetInt16(RecordOf(b.Notes, kNoteRecordSize, n), PortionLinkOffset(k), v);
    std::vector<LinkFinding> found;
    if (in_use)
      found.push_back(
          BrokenLink(n, "portion", k, v, 1, kPortionRuleName, ProblemCode::kNoPortion, portion_file, portions));
    else
      SetInt16(b.Index, 2 * static_cast<std::size_t>(n - 1), 0);
    damage.push_back({std::move(kind), database, std::move(why), std::move(found), {}, {}});
  };
  // Slots 12 to 17 are empty in every sound note.
  for (int i = 0; i < 4; ++i)
    link(order[next++], rnd.Between(12, 17), static_cast<std::int16_t>(portions + 1 + rnd.Below(30)),
         "portion-past-end", "a portion link past the end of the portion file", true);
  for (int i = 0; i < 2; ++i)
    link(order[next++], rnd.Between(12, 17), static_cast<std::int16_t>(-rnd.Between(1, portions)), "portion-negative",
         "a negative portion link", true);
  link(order[next++], 17, static_cast<std::int16_t>(portions + 2), "not-in-use",
       "a note the index marks as free holds a broken link: nothing is reported", false);
}

// A client list sorted by a program that did not fold case, with clients
// added at its end since, and a last record torn in the middle.
void BuildClients(Random& rnd, std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& index, Sample& sample) {
  struct Client {
    std::string Name, Code;
  };
  std::vector<Client> clients;
  const int count = rnd.Between(260, 340);
  for (int i = 0; i < count; ++i) {
    const std::string surname = rnd.Pick(kSurnames, std::size(kSurnames));
    std::string name = surname + ", " + rnd.Pick(kFirstNames, std::size(kFirstNames));
    const int style = rnd.Below(10);
    if (style >= 7) name = style == 9 ? Lower(name) : Capitalised(name);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", i + 1);
    clients.push_back({name, surname.substr(0, 3) + digits});
  }
  const auto added = static_cast<std::ptrdiff_t>(count / 8);
  std::sort(clients.begin(), clients.end() - added, [](const Client& a, const Client& b) { return a.Name < b.Name; });
  // The last one added begins with A: whatever came before it, mode C moves it.
  clients.back().Name = "ADAMS, " + std::string(rnd.Pick(kFirstNames, std::size(kFirstNames)));

  file.assign(static_cast<std::size_t>(count + 1) * kClientRecordSize, 0);
  index.assign(kClientIndexSize, 0);
  ClientIndex entries;
  for (int k = 1; k <= count; ++k) {
    ClientRecord record{};
    BlankClientRecord(record);
    StoreText<12>(record, kClientCodeOffset, clients[static_cast<std::size_t>(k - 1)].Code);
    StoreText<30>(record, kClientNameOffset, clients[static_cast<std::size_t>(k - 1)].Name);
    if (rnd.Chance(15)) StoreText<78>(record, kCommentLinesOffset, "Prefers calls before noon");
    std::copy(record.begin(), record.end(), RecordOf(file, kClientRecordSize, k).begin());
    entries.SetEntry(k, IndexEntryOf(record));
    const std::string& n = clients[static_cast<std::size_t>(k - 1)].Name;
    sample.MixedCaseNames += std::any_of(n.begin(), n.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  }
  std::copy(entries.Bytes.begin(), entries.Bytes.end(), index.begin());

  const ClientFileNames names = ClientFileNamesOf(kDrive);
  PlantedDamage order{"client-order",
                      "Clients",
                      "sorted without folding case, with clients added at the end since: not in mode C's order",
                      {},
                      {},
                      {{"client-order", names.ClientFile.str(), 0, "", static_cast<int>(ProblemCode::kClientOrder)}}};
  sample.Damage.push_back(order);
  // A client being added when the power failed: part of a record.
  ClientRecord torn{};
  BlankClientRecord(torn);
  StoreText<12>(torn, kClientCodeOffset, "NEW001");
  StoreText<30>(torn, kClientNameOffset, "Newman, Olive");
  const auto part = static_cast<std::size_t>(rnd.Between(200, 900));
  file.insert(file.end(), torn.begin(), torn.begin() + static_cast<std::ptrdiff_t>(part));
  sample.Damage.push_back(
      {"torn-tail",
       "Clients",
       "the last record of the client file is torn: " + std::to_string(part) + " of 1158 bytes",
       {},
       {},
       {{"torn-tail", names.ClientFile.str(), count + 1, "", static_cast<int>(ProblemCode::kTornTail)}}});
}

// The other two months: the two before, or after when there are none before.
std::vector<SampleMonth> ThreeMonths(const SampleMonth& m) {
  const int key = m.YearIndex * 12 + (m.Month - 1);
  const int first = key >= 2 ? key - 2 : 0;
  std::vector<SampleMonth> months;
  for (int k = first; k < first + 3; ++k) months.push_back({k % 12 + 1, k / 12});
  return months;
}

}  // namespace

std::string SampleMonth::Text() const { return std::string(MonthNameOf(Month)) + " " + YearTextOf(YearIndex).str(); }

std::optional<SampleMonth> ParseSampleMonth(std::string_view text) {
  const std::string u = UpperText(text);
  if (u.size() < 5) return std::nullopt;
  int month = 0;
  for (int m = 1; m <= 12; ++m)
    if (std::string_view(u).substr(0, 3) == MonthNameOf(m)) month = m;
  std::string_view rest = std::string_view(u).substr(3);
  if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  if (month == 0 || (rest.size() != 2 && rest.size() != 4)) return std::nullopt;
  if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  int year = std::stoi(std::string(rest));
  if (rest.size() == 2) year += year >= 60 ? 1900 : 2000;
  const SampleMonth m{month, year - 1960};
  // Day numbers end on 16 SEP 2049.
  if (m.YearIndex < 0 || m.YearIndex > 89 || (m.YearIndex == 89 && month > 9)) return std::nullopt;
  return m;
}

SampleMonth MonthOfDate(const dos::Date& date) { return {date.month, date.year - 1960}; }

std::vector<std::string> SampleFileNames(const SampleMonth& month) {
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

dos::IoResult WriteSample(dos::Dos& dos, std::uint64_t seed, const SampleMonth& month, Sample& sample) {
  sample = Sample{};
  sample.Seed = seed;
  sample.Month = month;
  sample.Months = ThreeMonths(month);
  sample.Files = SampleFileNames(month);
  Random rnd(seed * 1000003u + static_cast<std::uint64_t>(month.YearIndex * 12 + month.Month));
  IoResult first = dos::kOk;
  const auto write = [&](std::string_view name, std::size_t size, const std::vector<std::uint8_t>& bytes) {
    const IoResult r = WriteRecords(dos, name, size, bytes);
    if (first == dos::kOk) first = r;
  };

  // Single-user, data and lock drive C, white on blue.
  std::vector<std::uint8_t> settings(kSettingsRecordSize, 0);
  settings[kDataDriveOffset] = kDrive;
  settings[kLockDriveOffset] = kDrive;
  SetInt16(settings, kBackgroundColourOffset, 1);
  SetInt16(settings, kForegroundColourOffset, 15);
  Real6().WriteTo(settings, kMultiUserSettingOffset);
  write(kSettingsFileName, kSettingsRecordSize, settings);

  const ClientFileNames n = ClientFileNamesOf(kDrive);
  const int day0 = 1 + month.YearIndex * 365;  // near the month: the entries' content only
  for (const bool log : {true, false}) {
    EntryBuild b;
    b.Name = log ? "Log" : "Schedule";
    BuildEntryDatabase(rnd, b, log, day0, sample.Damage);
    const EntryDatabaseNames e =
        EntryDatabaseNamesOf(kDrive, log ? EntryDatabaseKind::kLog : EntryDatabaseKind::kSchedule);
    write(e.EntryFile.view(), kEntryRecordSize, b.Entries);
    write(e.EntryIndex.view(), kEntryIndexSize, b.Index);
    write(e.RemarkFile.view(), kRemarkRecordSize, b.Remarks);
    write(e.RemarkIndex.view(), kRemarkIndexSize, b.RemarkIndex);
  }
  for (const SampleMonth& m : sample.Months) {
    NoteBuild b;
    const bool damaged = m.Month == month.Month && m.YearIndex == month.YearIndex;
    const NoteFileNames names = NoteFileNamesOf(kDrive, MonthNameOf(m.Month), YearTextOf(m.YearIndex).view());
    BuildNoteMonth(rnd, b, damaged, "Notes " + m.Text(), names.PortionFile.view(), sample.Damage);
    write(names.NoteFile.view(), kNoteRecordSize, b.Notes);
    write(names.NoteIndex.view(), kNoteIndexSize, b.Index);
    write(names.PortionFile.view(), kNotePortionSize, b.Portions);
  }

  std::vector<std::uint8_t> clients, index;
  BuildClients(rnd, clients, index, sample);
  const std::size_t whole = clients.size() / kClientRecordSize * kClientRecordSize;
  write(n.ClientFile.view(), kClientRecordSize,
        std::vector<std::uint8_t>(clients.begin(), clients.begin() + static_cast<std::ptrdiff_t>(whole)));
  write(n.ClientIndex.view(), kClientIndexSize, index);
  // The torn part goes behind the whole records, as a write cut short leaves it.
  int handle = -1;
  IoResult r = dos.OpenExisting(n.ClientFile.view(), true, handle);
  if (r == dos::kOk) {
    std::size_t put = 0;
    r = dos.WriteAt(handle, static_cast<std::int64_t>(whole), std::span(clients).subspan(whole), put);
    const IoResult c = dos.Close(handle);
    if (r == dos::kOk) r = c;
  }
  if (first == dos::kOk) first = r;
  return first;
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
