// korvex-inspect's findings on byte-built data directories: a table of
// fixtures with the broken links and problems each must give, the read-only
// promise, and every file operation failing in turn.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "clients/client_record.h"
#include "common/problems.h"
#include "dos/dos.h"
#include "kit/inspection.h"
#include "kit/report.h"
#include "support/change_runs.h"
#include "support/child_process.h"
#include "support/client_list.h"
#include "support/entry_database_builder.h"
#include "support/note_month_files.h"
#include "support/settings_file.h"
#include "support/temp_dir.h"

namespace korvex::test {
namespace {

using kit::Inspection;

std::vector<std::string> LinkLines(const Inspection& in) {
  std::vector<std::string> lines;
  for (const kit::DatabaseReport& d : in.Databases)
    for (const kit::LinkFinding& f : d.Links) lines.push_back(kit::LinkLine(d.Name, f));
  return lines;
}

std::vector<std::string> ProblemKinds(const Inspection& in) {
  std::vector<std::string> kinds;
  for (const kit::Problem& p : in.Settings.Problems) kinds.push_back(p.Kind);
  for (const kit::DatabaseReport& d : in.Databases)
    for (const kit::Problem& p : d.Problems) kinds.push_back(d.Name + ": " + p.Kind);
  for (const kit::Problem& p : in.Problems) kinds.push_back(p.Kind);
  return kinds;
}

const kit::DatabaseReport& Database(const Inspection& in, std::string_view name) {
  for (const kit::DatabaseReport& d : in.Databases)
    if (d.Name == name) return d;
  throw std::runtime_error("no database " + std::string(name));
}

// A client file of the names in file order, with the index their records give.
void WriteClients(const TempDir& dir, std::initializer_list<std::string_view> names) {
  Bytes file = PatternRecord(0);
  Bytes index(kClientIndexSize, 0);
  int k = 0;
  for (std::string_view name : names) {
    ++k;
    const Bytes record = ClientRecordBytes("C" + std::to_string(k), name, static_cast<std::uint32_t>(k));
    file.insert(file.end(), record.begin(), record.end());
    SetInt16(index, 2 * static_cast<std::size_t>(k - 1), EntryOf(record));
  }
  dir.Write(kClientFile, file);
  dir.Write(kClientIndexFile, index);
}

// Entry 1 is the primary event of reminder 2; entry 3 has the last remark.
EntryDatabaseBuilder SoundLog() {
  EntryDatabaseBuilder b(4);
  b.InUse(1).InUse(2).InUse(3).RemarkRecords(2);
  b.Reminder(1, 1, 3).Primary(2, 2).Remark(3, 1, 2).Remark(3, 2, 1);
  return b;
}

struct Case {
  const char* name;
  std::function<void(const TempDir&, dos::Dos&)> make;
  std::vector<std::string> links;
  std::vector<std::string> problems;
};

const Case kCases[] = {
    {"an empty directory", [](const TempDir&, dos::Dos&) {}, {}, {"settings-missing"}},
    {"a sound Log database",
     [](const TempDir& d, dos::Dos&) {
       SettingsFile{}.WriteTo(d);
       SoundLog().WriteTo(d, EntryDb::Log);
     },
     {},
     {}},
    {"every rule of the entry links",
     [](const TempDir& d, dos::Dos&) {
       SettingsFile{}.WriteTo(d);
       EntryDatabaseBuilder b(10);
       for (int i = 1; i <= 9; ++i)
         if (i != 7) b.InUse(i);
       b.RemarkRecords(3);
       b.Primary(1, 50);                     // past the end
       b.Primary(2, 4);                      // record 3 does not list entry 2
       b.Reminder(3, 2, 5);                  // record 4 does not name entry 3
       b.Remark(4, 5, 4).Remark(4, 6, 3);    // 4 is past M = 3; 3 holds
       b.Primary(5, -7).Reminder(6, 1, 6);   // a negative primary link never returns the slot
       b.Primary(8, -100);                   // its magnitude lies past the end
       b.Primary(9, 10).Reminder(9, 4, 10);  // its own reminder: both hold
       b.Primary(7, 99);                     // not in use: never tested
       b.InUse(20);                          // in use, past the end of the file
       b.WriteTo(d, EntryDb::Schedule);
     },
     {"Schedule entry 1 primary = 50: no-record", "Schedule entry 2 primary = 4: primary-not-returned",
      "Schedule entry 3 reminder 2 = 5: reminder-not-returned", "Schedule entry 4 remark 5 = 4: remark-past-end",
      "Schedule entry 6 reminder 1 = 6: reminder-not-returned", "Schedule entry 8 primary = -100: no-record"},
     {"Schedule: in-use-unreadable"}},
    {"a torn entry file and a short entry index",
     [](const TempDir& d, dos::Dos&) {
       SettingsFile{}.WriteTo(d);
       EntryDatabaseBuilder b = SoundLog();
       b.Primary(3, 40).TornTail(50).ShortEntryIndex(100);
       b.WriteTo(d, EntryDb::Log);
     },
     // The short index marks nothing in use, as for the repair.
     {},
     {"Log: torn-tail", "Log: torn-tail"}},
    {"lower-case names and a missing remark index",
     [](const TempDir& d, dos::Dos&) {
       SettingsFile{}.WriteTo(d);
       EntryDatabaseBuilder b = SoundLog();
       b.Remark(1, 17, 9).WithoutRemarkIndex();
       b.WriteTo(d, EntryDb::Log);
       // Files copied from DOS often have lower-case names.
       for (const char* n : {"M--WORK.QDF", "M--WORK.QDI", "WORKMMO.QDF"}) {
         std::string lower = n;
         for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
         std::filesystem::rename(d.File(n), d.File(lower));
       }
     },
     {"Log entry 1 remark 17 = 9: remark-past-end"},
     {"Log: missing-file"}},
    {"a month of notes",
     [](const TempDir& d, dos::Dos&) {
       SettingsFile{}.WriteTo(d);
       NoteMonthFiles m(4, 5);
       m.Note(1, {1, 5, 6, -2}).Note(3, {}).Link(2, 1, 9);  // note 2 is not in use
       m.Entry(7, 1);                                       // in use, past the end
       m.WriteTo(d, "MAR91");
       NoteMonthFiles(2, 1).Note(1, {1}).WriteTo(d, "feb91");
     },
     {"Notes MAR 91 note 1 portion 3 = 6: no-portion", "Notes MAR 91 note 1 portion 4 = -2: no-portion"},
     {"Notes MAR 91: in-use-unreadable"}},
    {"a month without its portion file",
     [](const TempDir& d, dos::Dos&) {
       SettingsFile{}.WriteTo(d);
       NoteMonthFiles m(3, 0);
       m.Note(1, {4}).Note(2, {1});
       m.WriteTo(d, "JAN00");
       std::filesystem::remove(d.File("JAN00NTE.QDF"));
     },
     // Mode N treats nothing of such a month.
     {},
     {"Notes JAN 00: missing-file"}},
    {"a client list in mode C's order",
     [](const TempDir& d, dos::Dos&) {
       SettingsFile{}.WriteTo(d);
       WriteClients(d, {"ADAMS, JOHN", "baker, jane", "CARTER, ANN"});
     },
     {},
     {}},
    {"a client list out of order, with a stale entry and a copy left behind",
     [](const TempDir& d, dos::Dos&) {
       SettingsFile{}.WriteTo(d);
       WriteClients(d, {"Carter, Ann", "ADAMS, JOHN", "BAKER, JANE"});
       Bytes index = d.Read(kClientIndexFile);
       SetInt16(index, 2, 7);
       d.Write(kClientIndexFile, index);
       d.Write(kTempFile, PatternRecord(3));
     },
     {},
     {"Clients: client-index", "Clients: client-order"}},
    {"a lock file and a mapped data drive",
     [](const TempDir& d, dos::Dos& dos) {
       SettingsFile{.data_drive = 'D', .lock_drive = 'L'}.WriteTo(d);
       std::filesystem::create_directory(d.File("data"));
       std::filesystem::create_directory(d.File("locks"));
       dos.MapDrive('D', d.File("data"));
       dos.MapDrive('L', d.File("locks"));
       EntryDatabaseBuilder b = SoundLog();
       b.Primary(3, 30);
       d.Write("data/M--WORK.QDF", b.EntryFile());
       d.Write("data/M--WORK.QDI", b.EntryIndex());
       d.Write("data/WORKMMO.QDF", b.RemarkFile());
       d.Write("data/WORKMMO.QDI", b.RemarkIndex());
       d.Write("locks/TX.LOK", std::string_view("ABC\r\n"));
       // Files on the unmapped drive C are not the data drive's.
       SoundLog().Primary(1, 77).WriteTo(d, EntryDb::Schedule);
     },
     {"Log entry 3 primary = 30: no-record"},
     {"lock-present"}},
};

TEST(Inspect, FindsWhatEachFixtureHolds) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dos::Dos dos(dir.path());
    c.make(dir, dos);
    const Inspection in = kit::Inspect(dos, dir.path());
    std::vector<std::string> links = LinkLines(in), want = c.links;
    std::sort(links.begin(), links.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(links, want);
    // What a job needs of the databases a fixture leaves out is the matter
    // of JobNeedsAreProblems.
    std::vector<std::string> problems = ProblemKinds(in), want_problems = c.problems;
    const auto needs = std::erase_if(problems, [](const std::string& p) { return p.ends_with("job-needs-file"); });
    std::sort(problems.begin(), problems.end());
    std::sort(want_problems.begin(), want_problems.end());
    EXPECT_EQ(problems, want_problems);
    EXPECT_EQ(in.Broken(), want.size() + want_problems.size() + needs);
  }
}

TEST(Inspect, ReportsTheDetailsOfWhatItFound) {
  TempDir dir;
  dos::Dos dos(dir.path());
  kCases[9].make(dir, dos);  // the lock file and the mapped drive
  Inspection in = kit::Inspect(dos, dir.path());
  EXPECT_EQ(in.Settings.DataDrive, 'D');
  EXPECT_EQ(in.Lock.Name, "L:TX.LOK");
  EXPECT_TRUE(in.Lock.Present);
  EXPECT_EQ(in.Lock.Owner, "ABC");
  const kit::DatabaseReport& log = Database(in, "Log");
  ASSERT_EQ(log.Files.size(), 4u);
  EXPECT_EQ(log.Files[0].Name, "D:M--WORK.QDF");
  EXPECT_EQ(log.Files[0].Records, 4);
  EXPECT_EQ(log.Files[0].RecordSize, kEntryRecordSize);
  EXPECT_EQ(log.InUse, 3);
  EXPECT_FALSE(Database(in, "Schedule").Found);

  TempDir other;
  dos::Dos dos2(other.path());
  kCases[8].make(other, dos2);  // clients out of order
  in = kit::Inspect(dos2, other.path());
  const kit::DatabaseReport& clients = Database(in, "Clients");
  ASSERT_TRUE(clients.Clients.has_value());
  EXPECT_FALSE(clients.Clients->InOrder);
  EXPECT_EQ(clients.Clients->FirstMisplaced, 1);
  EXPECT_EQ(clients.Clients->Misplaced, 3);
  EXPECT_EQ(clients.Clients->MixedCaseNames, 1);
  EXPECT_EQ(clients.Clients->StaleIndexEntries, 1);
  EXPECT_TRUE(clients.Clients->TemporaryFilePresent);

  TempDir notes;
  dos::Dos dos3(notes.path());
  kCases[5].make(notes, dos3);
  in = kit::Inspect(dos3, notes.path());
  EXPECT_EQ(in.NoteMonths, (std::vector<std::string>{"FEB 91", "MAR 91"}));
  EXPECT_EQ(Database(in, "Notes MAR 91").InUse, 3);
}

// A checksum of every file and its name: whatever inspecting did to the
// directory shows in it.
std::vector<std::pair<std::string, Bytes>> Snapshot(const TempDir& dir) {
  std::vector<std::pair<std::string, Bytes>> s;
  for (const std::filesystem::directory_entry& e : std::filesystem::recursive_directory_iterator(dir.path()))
    if (e.is_regular_file()) {
      const std::string name = std::filesystem::relative(e.path(), dir.path()).string();
      s.emplace_back(name, dir.Read(name));
    }
  std::sort(s.begin(), s.end());
  return s;
}

// Sparse files of 2^31 + 5 records: the count is told whole, the file is a
// problem of its own, and nothing in it is read.
TEST(Inspect, AFileOfMoreThan2To31RecordsIsAProblemWithItsWholeCount) {
  TempDir dir;
  dos::Dos dos(dir.path());
  SettingsFile{}.WriteTo(dir);
  SoundLog().Primary(3, 40).WriteTo(dir, EntryDb::Log);  // a broken link that is not read
  SoundLog().WriteTo(dir, EntryDb::Schedule);            // so that mode S has every file it needs
  WriteClients(dir, {"ADAMS", "baker"});
  const std::int64_t records = (std::int64_t{1} << 31) + 5;
  std::filesystem::resize_file(dir.File("M--WORK.QDF"), static_cast<std::uintmax_t>(records) * kEntryRecordSize);
  std::filesystem::resize_file(dir.File(kClientFile), static_cast<std::uintmax_t>(records) * kClientRecordSize);
  const Inspection in = kit::Inspect(dos, dir.path());
  std::vector<std::string> problems = ProblemKinds(in);
  std::sort(problems.begin(), problems.end());
  EXPECT_EQ(problems, (std::vector<std::string>{"Clients: too-many-records", "Log: too-many-records"}));
  EXPECT_TRUE(LinkLines(in).empty());
  for (const char* name : {"Log", "Clients"}) {
    const kit::DatabaseReport& d = Database(in, name);
    EXPECT_EQ(d.Files[0].Records, records) << name;
    EXPECT_EQ(d.Problems[0].File, d.Files[0].Name);
    EXPECT_NE(d.Problems[0].Detail.find("2147483653 records"), std::string::npos) << d.Problems[0].Detail;
  }
  EXPECT_NE(kit::JsonText(in).find("\"records\": 2147483653"), std::string::npos);
}

TEST(Inspect, ChangesNothingAndTakesNoLock) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dos::Dos dos(dir.path());
    SettingsFile{.multi_user = 1}.WriteTo(dir);
    c.make(dir, dos);
    const auto before = Snapshot(dir);
    kit::Inspect(dos, dir.path());
    EXPECT_EQ(Snapshot(dir), before);
  }
}

// Every file operation of an inspection fails in turn: the inspection goes
// on and says that a file could not be read, or, where only a close failed,
// finds what it finds without the fault.
TEST(Inspect, AFileThatCannotBeReadIsReportedNotFatal) {
  TempDir dir;
  dos::Dos dos(dir.path());
  SettingsFile{}.WriteTo(dir);
  EntryDatabaseBuilder log = SoundLog();
  log.Primary(3, 2);
  log.WriteTo(dir, EntryDb::Log);
  NoteMonthFiles notes(3, 2);
  notes.Note(1, {1, 2}).Note(2, {3});
  notes.WriteTo(dir, "MAR91");
  WriteClients(dir, {"BAKER, JANE", "ADAMS, JOHN"});
  const Inspection clean = kit::Inspect(dos, dir.path());
  ASSERT_EQ(LinkLines(clean).size(), 2u);

  int reported = 0, k = 1;
  for (;; ++k) {
    dos.InjectFault(k, dos::kAccessDenied);
    const Inspection in = kit::Inspect(dos, dir.path());
    if (dos.FaultArmed()) break;  // fewer than k operations: all were tried
    SCOPED_TRACE("failing operation " + std::to_string(k));
    const std::vector<std::string> kinds = ProblemKinds(in);
    // A failed access check is a file that cannot be written.
    const bool unreadable = std::any_of(kinds.begin(), kinds.end(), [](const std::string& s) {
      return s.find("unreadable-file") != std::string::npos || s.find("job-needs-file") != std::string::npos;
    });
    if (unreadable) {
      ++reported;
      continue;
    }
    EXPECT_EQ(LinkLines(in), LinkLines(clean));
    EXPECT_EQ(kinds, ProblemKinds(clean));
  }
  dos.InjectFault(0, dos::kOk);
  EXPECT_GT(k, 20);
  EXPECT_GT(reported, k / 2);
}

TEST(Inspect, TheJsonHoldsWhatWasFound) {
  TempDir dir;
  dos::Dos dos(dir.path());
  kCases[2].make(dir, dos);
  const std::string json = kit::JsonText(kit::Inspect(dos, dir.path()));
  for (const char* part : {"\"rule_name\": \"reminder-not-returned\"", "\"value\": -100",
                           "\"kind\": \"in-use-unreadable\"", "\"name\": \"C:M--JOURN.QDF\"", "\"owner\": null",
                           // Changed: the Schedule entry file and the client file that modes S and C need are missing.
                           "\"broken\": 9", "\"kind\": \"job-needs-file\""})
    EXPECT_NE(json.find(part), std::string::npos) << part;
}

// The problem table: for each problem a job repairs, a fixture with exactly
// that problem. The inspect tool names it with the table's code and
// sentence, the dry run's report gives the change that repairs it the same
// code and sentence, and after the real run the inspect tool no longer
// finds it.
struct ProblemCase {
  ProblemCode code;
  char mode;
  const char* keys;
  std::function<void(const TempDir&)> make;
  std::string sentence;
};

void SoundEntries(const TempDir& d, EntryDatabaseBuilder schedule) {
  SettingsFile{}.WriteTo(d);
  SoundLog().WriteTo(d, EntryDb::Log);
  schedule.WriteTo(d, EntryDb::Schedule);
}

EntryDatabaseBuilder InUse(int records, int last) {
  EntryDatabaseBuilder b(records);
  for (int i = 1; i <= last; ++i) b.InUse(i);
  return b;
}

const ProblemCase kProblemCases[] = {
    {ProblemCode::kNoRecord, 'S', "YY", [](const TempDir& d) { SoundEntries(d, InUse(4, 3).Primary(1, 50)); },
     "entry 1's primary-event link is 50: entry 49 lies past the end of C:M--JOURN.QDF, which holds 4 records"},
    {ProblemCode::kPrimaryNotReturned, 'S', "YY", [](const TempDir& d) { SoundEntries(d, InUse(4, 3).Primary(2, 4)); },
     "entry 2's primary-event link is 4: entry 3 does not list entry 2 among its reminders"},
    {ProblemCode::kReminderNotReturned, 'S', "YY",
     [](const TempDir& d) { SoundEntries(d, InUse(6, 5).Reminder(3, 2, 5)); },
     "entry 3's reminder link 2 is 5: entry 4 does not name entry 3, with a positive link, as its primary event"},
    {ProblemCode::kRemarkPastEnd, 'S', "YY",
     [](const TempDir& d) { SoundEntries(d, InUse(4, 3).RemarkRecords(3).Remark(2, 5, 4)); },
     "entry 2's remark link 5 is 4, past the end of C:APPTMMO.QDF, which holds 3 remarks"},
    {ProblemCode::kNoPortion, 'N', "YY\r",
     [](const TempDir& d) {
       SettingsFile{}.WriteTo(d);
       NoteMonthFiles notes(3, 2);
       notes.Note(1, {1, 2}).Note(2, {5});
       notes.WriteTo(d, "MAR91");
     },
     "note 2's portion link 1 is 5: portion 4 lies past the end of C:MAR91NTE.QDF, which holds 2 portions"},
    {ProblemCode::kClientIndex, 'C', "",
     [](const TempDir& d) {
       SettingsFile{}.WriteTo(d);
       WriteClients(d, {"ADAMS, JOHN", "BAKER, JANE"});
       Bytes index = d.Read(kClientIndexFile);
       SetInt16(index, 2, static_cast<std::int16_t>(GetInt16(index, 2) + 1));
       d.Write(kClientIndexFile, index);
     },
     "the client index C:M--PRJCT.QDI and its 2 client records differ in 1 entry"},
    {ProblemCode::kClientOrder, 'C', "",
     [](const TempDir& d) {
       SettingsFile{}.WriteTo(d);
       WriteClients(d, {"BAKER, JANE", "ADAMS, JOHN"});
     },
     "mode C's order of the 2 clients of C:M--PRJCT.QDF moves 2 of them, the first is record 1"},
    {ProblemCode::kTornTail, 'C', "",
     [](const TempDir& d) {
       SettingsFile{}.WriteTo(d);
       WriteClients(d, {"ADAMS, JOHN", "BAKER, JANE"});
       Bytes file = d.Read(kClientFile);
       file.resize(file.size() + 100, 'x');
       d.Write(kClientFile, file);
     },
     "record 3 of C:M--PRJCT.QDF is torn: 100 of 1158 bytes"},
};

// Every (code, sentence) the inspection found, links and problems. The
// fixtures hold only the files of the job they are about, so what the other
// jobs would need (job-needs-file) is left out.
std::vector<std::pair<int, std::string>> Named(const Inspection& in) {
  std::vector<std::pair<int, std::string>> out;
  const auto add = [&](const kit::Problem& p) {
    if (p.Code != static_cast<int>(ProblemCode::kJobNeedsFile)) out.emplace_back(p.Code, p.Detail);
  };
  for (const kit::Problem& p : in.Settings.Problems) add(p);
  for (const kit::DatabaseReport& d : in.Databases) {
    for (const kit::LinkFinding& f : d.Links) out.emplace_back(f.Code, f.Text);
    for (const kit::Problem& p : d.Problems) add(p);
  }
  for (const kit::Problem& p : in.Problems) add(p);
  return out;
}

// Every why of the report's changes, the further ones included.
std::vector<std::pair<int, std::string>> Whys(const Json& report) {
  std::vector<std::pair<int, std::string>> out;
  const auto add = [&](const Json& why) {
    EXPECT_EQ(why["problem"].text, ProblemOf(static_cast<ProblemCode>(why["code"].number)).name);
    out.emplace_back(static_cast<int>(why["code"].number), why["text"].text);
  };
  for (const Json& change : report["changes"].items) {
    EXPECT_TRUE(change.Has("why")) << change["file"].text;
    if (change.Has("why")) add(change["why"]);
    if (change.Has("also"))
      for (const Json& why : change["also"].items) add(why);
  }
  return out;
}

TEST(ProblemTable, EachProblemIsNamedAlikeBeforeTheRunInItsReportAndIsGoneAfterIt) {
  for (const ProblemCase& c : kProblemCases) {
    const ProblemKind& kind = ProblemOf(c.code);
    SCOPED_TRACE(std::string(kind.name));
    EXPECT_EQ(kind.repaired_by, c.mode);
    TempDir dir;
    c.make(dir);
    dos::Dos dos(dir.path());
    const std::pair<int, std::string> want{static_cast<int>(c.code), c.sentence};
    EXPECT_EQ(Named(kit::Inspect(dos, dir.path())), std::vector{want});

    const ChangeRun dry = RunRecorded(dir, {.mode = c.mode, .keys = c.keys, .dry_run = true});
    const auto whys = Whys(dry.json);
    // The rewrite of the client file says it twice: the new file made, and put in place.
    EXPECT_GE(std::count(whys.begin(), whys.end(), want), 1) << dry.report;

    ASSERT_EQ(RunRecorded(dir, {.mode = c.mode, .keys = c.keys}).code, 0);
    EXPECT_EQ(Named(kit::Inspect(dos, dir.path())), (std::vector<std::pair<int, std::string>>{}));
  }
}

// What the jobs say of changes that no inspected problem asks for: mode S
// marks each header, and the table has a name for every code.
TEST(ProblemTable, TheHeaderMarkOfModeSIsExplainedAndEveryCodeHasItsRow) {
  TempDir dir;
  SoundEntries(dir, InUse(4, 3));
  const ChangeRun dry = RunRecorded(dir, {.mode = 'S', .keys = "YY", .dry_run = true});
  const auto whys = Whys(dry.json);
  const std::string mark = "mode S has checked the links of every entry in use";
  ASSERT_EQ(whys.size(), 4u) << dry.report;  // IndexMark and IndexMessage of each entry file
  for (const auto& [code, text] : whys) {
    EXPECT_EQ(code, static_cast<int>(ProblemCode::kEntriesReindexed));
    EXPECT_NE(text.find(mark), std::string::npos) << text;
  }
  for (std::size_t k = 0; k < kProblemCodes; ++k) {
    EXPECT_EQ(static_cast<std::size_t>(ProblemTable()[k].code), k);
    EXPECT_EQ(ProblemNamed(ProblemTable()[k].name), &ProblemTable()[k]);
  }
}

// The summary's last line counts links and other problems in words that fit.
TEST(Inspect, TheSummaryCountsWhatIsBrokenInWordsThatFit) {
  TempDir dir;
  dos::Dos dos(dir.path());
  const auto last_line = [&] {
    const std::string text = kit::SummaryText(kit::Inspect(dos, dir.path()));
    const std::size_t start = text.rfind('\n', text.size() - 2);
    return text.substr(start == std::string::npos ? 0 : start + 1);
  };
  EXPECT_EQ(last_line(), "1 thing is broken: 1 problem.\n");  // no settings file
  SettingsFile{}.WriteTo(dir);
  SoundLog().Primary(3, 30).WriteTo(dir, EntryDb::Log);
  SoundLog().WriteTo(dir, EntryDb::Schedule);
  WriteClients(dir, {"ADAMS, JOHN"});
  EXPECT_EQ(last_line(), "1 thing is broken: 1 link.\n");
  std::filesystem::remove(dir.File("APPTMMO.QDI"));
  EXPECT_EQ(last_line(), "2 things are broken: 1 link and 1 other problem.\n");
}

// A file a job needs that is missing, or that this user cannot write, is a
// problem that names the job it would stop and why, so that nothing broken
// means that modes S, N and C run. A settings file that can only be read is
// none. Files that cannot be written are tried as nobody, for whom modes count.
TEST(Inspect, JobNeedsAreProblems) {
  const auto needs = [](const Inspection& in) {
    std::vector<std::string> lines;
    const auto add = [&](const std::vector<kit::Problem>& problems) {
      for (const kit::Problem& p : problems)
        if (p.Kind == "job-needs-file") lines.push_back(p.File + ": " + p.Detail);
    };
    add(in.Problems);
    for (const kit::DatabaseReport& d : in.Databases) add(d.Problems);
    return lines;
  };
  const auto complete = [](const TempDir& d) {
    SettingsFile{}.WriteTo(d);
    SoundLog().WriteTo(d, EntryDb::Log);
    SoundLog().WriteTo(d, EntryDb::Schedule);
    WriteClients(d, {"ADAMS, JOHN", "BAKER, JANE"});
  };
  {
    TempDir dir;
    dos::Dos dos(dir.path());
    complete(dir);
    EXPECT_EQ(needs(kit::Inspect(dos, dir.path())), std::vector<std::string>{});
    std::filesystem::remove(dir.File("M--JOURN.QDF"));
    std::filesystem::remove(dir.File("M--JOURN.QDI"));
    std::filesystem::remove(dir.File("APPTMMO.QDF"));
    std::filesystem::remove(dir.File("APPTMMO.QDI"));
    std::filesystem::remove(dir.File(kClientFile));
    std::filesystem::remove(dir.File(kClientIndexFile));
    SettingsFile{.lock_drive = 'Q', .multi_user = 1}.WriteTo(dir);
    dos.MapDrive('Q', "");
    EXPECT_EQ(needs(kit::Inspect(dos, dir.path())),
              (std::vector<std::string>{
                  "Q:: the directory of lock drive Q cannot be written by this user (invalid drive): no job can take "
                  "the lock TX there",
                  "C:M--JOURN.QDF: C:M--JOURN.QDF is missing: korvex S stops with Runtime error 103 at its header "
                  "update",
                  "C:M--PRJCT.QDF: C:M--PRJCT.QDF is missing: korvex C changes nothing"}));
  }
  TempDir dir;
  complete(dir);
  for (const std::string_view name : {std::string_view("Q-D-RATE.DAT"), std::string_view("M--WORK.QDI"), kClientFile})
    chmod(dir.File(std::string(name)).c_str(), 0444);
  test::GiveToNobody(dir.path());
  const std::vector<std::string> want = {
      "C:M--WORK.QDI: C:M--WORK.QDI cannot be written by this user (access denied): korvex S checks no entry of the "
      "Log database",
      "C:M--PRJCT.QDF: C:M--PRJCT.QDF cannot be written by this user (access denied): korvex C changes nothing"};
  const test::ChildEnd end = test::RunChild(
      [&] {
        dos::Dos dos(dir.path());
        return needs(kit::Inspect(dos, dir.path())) == want ? 0 : 1;
      },
      0, true);
  EXPECT_EQ(end.exit_code, 0) << "as nobody, not " << ::testing::PrintToString(want);
}

}  // namespace
}  // namespace korvex::test
