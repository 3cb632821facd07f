// Mode S on real files built byte by byte: which links each pass erases,
// what it leaves alone, what a refusal, a missing file or a failed file
// operation does, and what the status line shows while it runs.
#include "schedule/reindex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/run_time_stop.h"
#include "schedule/entry_database.h"
#include "shell/program.h"
#include "support/child_process.h"
#include "support/entry_database_builder.h"
#include "support/recording_display.h"
#include "support/schedule_fixtures.h"
#include "support/schedule_texts.h"
#include "support/session.h"
#include "support/settings_file.h"

namespace korvex {
namespace {

using test::Bytes;
using test::EntryDatabaseBuilder;
using test::EntryDb;
using test::FixtureCase;
using test::FixtureCases;
using test::GoodDatabase;
using test::Link;

// A session whose data drive C is its temporary directory, with the file
// names built as at start-up.
struct Job {
  test::TestSession t;
  Job() {
    t.s.settings.DataDrive = 'C';
    BuildFileNames(t.s);
  }
  void Run(std::string_view keys = "YY") {
    t.keys.Type(keys);
    ReindexScheduleAndLog(t.s);
  }
};

// The same with a Display that records every frame it is shown.
struct ShownJob {
  test::TempDir dir;
  dos::Dos dos{dir.path()};
  console::ScriptedKeyboard keys;
  test::RecordingDisplay display;
  console::Console con{keys, &display};
  SessionState s{dos, con};
  ShownJob() {
    s.settings.DataDrive = 'C';
    BuildFileNames(s);
  }
};

// True when after differs from before only in link fields of entry records
// that are now 0 and in the two mark texts of the header.
::testing::AssertionResult OnlyLinksAndMarkChanged(const Bytes& before, const Bytes& after) {
  if (before.size() != after.size())
    return ::testing::AssertionFailure() << "size " << before.size() << " became " << after.size();
  for (std::size_t pos = 0; pos < before.size(); ++pos) {
    if (before[pos] == after[pos]) continue;
    const std::size_t record = pos / kEntryRecordSize, offset = pos % kEntryRecordSize;
    if (record == 0) {
      const bool mark = offset >= kIndexMarkOffset && offset < kIndexMarkOffset + 13;
      const bool message = offset >= kIndexMessageOffset && offset < kIndexMessageOffset + 40;
      if (mark || message) continue;
    } else {
      // The start of the 16-bit link field the byte lies in, if any.
      std::size_t field = 0;
      if (offset < 2)
        field = 0;
      else if (offset >= kReminderLinksOffset && offset < kReminderLinksOffset + 8)
        field = kReminderLinksOffset + ((offset - kReminderLinksOffset) & ~std::size_t{1});
      else if (offset >= kRemarkLinksOffset)
        field = kRemarkLinksOffset + ((offset - kRemarkLinksOffset) & ~std::size_t{1});
      else
        field = kEntryRecordSize;
      const std::size_t start = record * kEntryRecordSize + field;
      const bool link = field < kEntryRecordSize;
      if (link && after[start] == 0 && after[start + 1] == 0) continue;
    }
    return ::testing::AssertionFailure() << "byte " << offset << " of record " << record << " changed from "
                                         << int(before[pos]) << " to " << int(after[pos]);
  }
  return ::testing::AssertionSuccess();
}

// Every case as the Log and as the Schedule database, the other database
// good; every file of both compared byte for byte.
TEST(ReindexScheduleAndLog, ErasesExactlyTheBrokenLinksOfEveryFixture) {
  for (const FixtureCase& c : FixtureCases()) {
    for (const EntryDb db : {EntryDb::Log, EntryDb::Schedule}) {
      const EntryDb other = db == EntryDb::Log ? EntryDb::Schedule : EntryDb::Log;
      SCOPED_TRACE(std::string(c.name) + (db == EntryDb::Log ? " (Log)" : " (Schedule)"));
      Job job;
      c.before.WriteTo(job.t.dir, db);
      GoodDatabase().WriteTo(job.t.dir, other);
      job.Run();
      EntryDatabaseBuilder expected = c.after;
      EXPECT_EQ(test::ReadEntryDb(job.t.dir, db), expected.Marked().Contents());
      EXPECT_EQ(test::ReadEntryDb(job.t.dir, other), GoodDatabase().Marked().Contents());
      EXPECT_TRUE(OnlyLinksAndMarkChanged(c.before.EntryFile(), job.t.dir.Read(test::FilesOf(db).entry_file)));
      EXPECT_FALSE(job.t.s.schedule.LogMode);
    }
  }
}

// A second run starts from what the first left: results depend on record
// order, and the second may erase more.
TEST(ReindexScheduleAndLog, ASecondRunCanEraseWhatTheFirstLeft) {
  Job job;
  // Reminder 1 links back negatively to primary 2: the first run erases only
  // the primary's slot, the second then the reminder's link.
  EntryDatabaseBuilder b(3);
  b.Primary(1, -Link(2)).Reminder(2, 1, Link(1)).InUse(1).InUse(2);
  b.WriteTo(job.t.dir, EntryDb::Log);
  GoodDatabase().WriteTo(job.t.dir, EntryDb::Schedule);
  job.Run("YYYY");
  EntryDatabaseBuilder twice = b;
  twice.Reminder(2, 1, 0).Primary(1, 0).Marked();
  ReindexScheduleAndLog(job.t.s);
  EXPECT_EQ(test::ReadEntryDb(job.t.dir, EntryDb::Log), twice.Contents());
}

// With --yes both questions are answered without a key (the input has
// ended: a read would end the run), the links are counted as they are erased
// by pass, and a check afterwards finds what a second run would erase.
TEST(ReindexScheduleAndLog, WithYesNoKeyIsReadAndTheErasedAndLeftLinksAreCounted) {
  Job job;
  EntryDatabaseBuilder b(3);
  b.Primary(1, -Link(2)).Reminder(2, 1, Link(1)).InUse(1).InUse(2);
  b.WriteTo(job.t.dir, EntryDb::Log);
  GoodDatabase().Primary(1, 9).WriteTo(job.t.dir, EntryDb::Schedule);
  job.t.s.input.AnswerYes = true;
  ReindexScheduleAndLog(job.t.s);
  const JobCounts& c = job.t.s.counts;
  EXPECT_EQ(c.Passes, 2);
  EXPECT_EQ(c.EntryPasses[0].EntryFile.view(), "C:M--WORK.QDF");
  EXPECT_EQ(c.EntryPasses[0].Erased, 1);  // the primary's slot
  EXPECT_EQ(c.EntryPasses[1].EntryFile.view(), "C:M--JOURN.QDF");
  EXPECT_EQ(c.EntryPasses[1].Erased, 1);
  EXPECT_EQ(test::ReadEntryDb(job.t.dir, EntryDb::Schedule), GoodDatabase().Marked().Contents());
  const auto log = test::ReadEntryDb(job.t.dir, EntryDb::Log);
  EXPECT_EQ(BrokenScheduleAndLogLinks(job.t.s), 1);            // the reminder's link, for the next run
  EXPECT_EQ(test::ReadEntryDb(job.t.dir, EntryDb::Log), log);  // the check wrote nothing
  ReindexScheduleAndLog(job.t.s);
  EXPECT_EQ(job.t.s.counts.LinksErased(), 1);
  EXPECT_EQ(BrokenScheduleAndLogLinks(job.t.s), 0);
}

TEST(ReindexScheduleAndLog, ShowsTheWarningAndAsksTwiceWithBells) {
  ShownJob job;
  job.keys.Type("yn");
  ReindexScheduleAndLog(job.s);
  // The frames of the two waits for a key come last.
  const auto& all = job.display.frames;
  ASSERT_GE(all.size(), 2u);
  const std::vector<test::RecordingDisplay::Frame> frames(all.end() - 2, all.end());
  const std::vector<std::string>& warning = test::kReindexWarning;
  for (const auto& frame : frames) {
    for (std::size_t row = 0; row < warning.size(); ++row) {
      std::string shown = frame.rows[row];
      shown.erase(shown.find_last_not_of(' ') + 1);
      EXPECT_EQ(shown, warning[row]) << row + 1;
    }
    EXPECT_EQ(frame.bells, 2);
  }
  // The bells take no column; the text starts at column 1.
  EXPECT_EQ(frames[0].rows[24].substr(0, 50), test::kReindexFirstQuestion);
  EXPECT_EQ(frames[1].rows[24].substr(0, 34), test::kReindexSecondQuestion);
}

// A refusal at either question opens, reads and writes nothing: the fault
// armed for the next file operation is never met.
TEST(ReindexScheduleAndLog, ARefusalTouchesNoFile) {
  for (const std::string_view keys : {"n", "N", "yn", "xq\rYN"}) {
    Job job;
    GoodDatabase().WriteTo(job.t.dir, EntryDb::Log);
    GoodDatabase().WriteTo(job.t.dir, EntryDb::Schedule);
    job.t.dos.InjectFault(1, dos::kAccessDenied);
    job.Run(keys);
    EXPECT_TRUE(job.t.dos.FaultArmed()) << keys;
    EXPECT_EQ(test::ReadEntryDb(job.t.dir, EntryDb::Log), GoodDatabase().Contents()) << keys;
    if (keys == "n") {
      EXPECT_EQ(job.t.Trimmed(25).find("ARE YOU SURE"), std::string::npos);
    }
  }
}

// The header update is checked: without a Log entry file it stops with 103,
// with an empty one with 100, before the Schedule pass. The line after the
// stop names the operation that raised it and, for a file whose open failed,
// that failure: the files closed on the way out do not hide it.
TEST(ReindexScheduleAndLog, AMissingOrEmptyLogEntryFileStopsAtTheHeaderUpdate) {
  struct Case {
    const char* name;
    bool missing;
    int code;
    const char* line;
  };
  for (const Case& c : {Case{"missing", true, 103, "seek: file not open; its open failed: file not found"},
                        Case{"empty", false, 100, "read: short read (fewer bytes than a record)"}}) {
    Job job;
    EntryDatabaseBuilder log(3);
    log.Primary(1, 9).InUse(1);
    if (c.missing)
      log.WithoutEntryFile();
    else
      log.Records(0);
    log.WriteTo(job.t.dir, EntryDb::Log);
    GoodDatabase().Primary(1, 9).WriteTo(job.t.dir, EntryDb::Schedule);
    try {
      job.Run();
      ADD_FAILURE() << c.name << ": no stop";
    } catch (const RunTimeStop& stop) {
      EXPECT_EQ(stop.code, c.code) << c.name;
      EXPECT_EQ(stop.Place().rfind("schedule/reindex.cpp:", 0), 0u) << stop.Place();
      EXPECT_EQ(StopLine(job.t.dos, stop), "korvex: C:M--WORK.QDF (" + job.t.dir.path() + "/M--WORK.QDF): " + c.line)
          << c.name;
    }
    EXPECT_EQ(test::ReadEntryDb(job.t.dir, EntryDb::Log), log.Contents()) << c.name;
    EXPECT_EQ(test::ReadEntryDb(job.t.dir, EntryDb::Schedule), GoodDatabase().Primary(1, 9).Contents()) << c.name;
  }
}

// A Log entry file this user cannot open stops the run the same way, and
// the line names why its open failed. Run as nobody, for whom modes count.
TEST(ReindexScheduleAndLog, TheStopLineNamesTheFailedOpenOfAnUnreadableLogEntryFile) {
  test::TempDir dir;
  EntryDatabaseBuilder log(3);
  log.Primary(1, 9).InUse(1).WriteTo(dir, EntryDb::Log);
  GoodDatabase().WriteTo(dir, EntryDb::Schedule);
  test::GiveToNobody(dir.path());
  ASSERT_EQ(chmod((dir.path() + "/M--WORK.QDF").c_str(), 0), 0);
  const std::string want =
      "korvex: C:M--WORK.QDF (" + dir.path() + "/M--WORK.QDF): seek: file not open; its open failed: access denied";
  const test::ChildEnd end = test::RunChild(
      [&] {
        dos::Dos dos(dir.path());
        console::ScriptedKeyboard keys;
        console::Console con(keys);
        SessionState s(dos, con);
        s.settings.DataDrive = 'C';
        BuildFileNames(s);
        keys.Type("YY");
        try {
          ReindexScheduleAndLog(s);
        } catch (const RunTimeStop& stop) {
          return stop.code == 103 && StopLine(dos, stop) == want ? 0 : 2;
        }
        return 1;
      },
      0, true);
  EXPECT_EQ(end.exit_code, 0) << "1: no stop, 2: another line than " << want;
  EXPECT_EQ(test::ReadEntryDb(dir, EntryDb::Schedule), GoodDatabase().Contents());
}

// The lock guards half-repaired files: after a run-time stop it stays once
// a data file has changed. A stop before any change (a missing Log entry
// file stops the Log pass at its header update) gives it back, as a run to
// its end does; a missing Schedule entry file stops the run after the Log
// pass has marked its header.
TEST(ReindexScheduleAndLog, TheLockStaysAfterARunTimeStopThatFollowsAChange) {
  struct Case {
    const char* what;
    bool log_present, schedule_present, stops, lock_stays;
  };
  const Case cases[] = {
      {"no Log entry file", false, true, true, false},
      {"no Schedule entry file", true, false, true, true},
      {"both", true, true, false, false},
  };
  for (const Case& c : cases) {
    test::TestSession t;
    test::SettingsFile{.multi_user = 1}.WriteTo(t.dir);
    t.s.locks.UserInitials = "JD";
    if (c.schedule_present) GoodDatabase().WriteTo(t.dir, EntryDb::Schedule);
    if (c.log_present) GoodDatabase().WriteTo(t.dir, EntryDb::Log);
    t.keys.Type("YY", 1);  // after the lock is taken
    if (c.stops) {
      EXPECT_THROW(ProgramEntry(t.s, 'S'), RunTimeStop) << c.what;
    } else {
      ProgramEntry(t.s, 'S');
    }
    if (c.log_present) {
      EXPECT_EQ(test::ReadEntryDb(t.dir, EntryDb::Log), GoodDatabase().Marked().Contents()) << c.what;
    }
    EXPECT_EQ(t.dir.Exists("TX.LOK"), c.lock_stays) << c.what;
  }
}

// The small fixture of the fault loop: in the Log database entry 1 is a
// primary event with reminder 2, a primary link past the file and a remark
// link past the remark file; entry 3 names entry 1 as its primary, which does
// not list it. The Schedule database has only its header.
struct FaultFixture {
  static EntryDatabaseBuilder Log() {
    EntryDatabaseBuilder b(4);
    b.Primary(1, 9).Reminder(1, 1, Link(2)).Remark(1, 1, 2).Remark(1, 2, 1);
    b.Primary(2, Link(1)).Primary(3, Link(1));
    return b.InUse(1).InUse(2).InUse(3).RemarkRecords(1);
  }
  static EntryDatabaseBuilder Schedule() { return EntryDatabaseBuilder(1); }
};

// Fails the k-th file operation of a run for k = 1, 2, 3 ... until a run
// completes without meeting its fault, and checks each outcome: which links
// were erased, whether each header was marked, and the run-time stop of the
// checked operations.
TEST(ReindexScheduleAndLog, EveryFailedFileOperationHasItsOwnOutcome) {
  constexpr dos::IoResult kError = dos::kAccessDenied;
  enum Field { P1, R1, M1, P2, P3 };  // the links of the fixture that can go
  struct Outcome {
    int k;
    const char* operation;
    std::vector<Field> erased;
    bool log_marked, schedule_marked;
    int stop;  // 0: the run completes
  };
  const std::vector<Field> all = {P1, M1, P3};  // what a run without a fault erases
  const std::vector<Outcome> outcomes = {
      {1, "open the Log entry file", {}, false, false, dos::kFileNotOpen},
      {2, "open the Log entry index", {}, true, true, 0},
      {3, "open the Log remark file", {P1, P3}, true, true, 0},
      {4, "open the Log remark index", all, true, true, 0},
      {5, "read the Log entry index", {}, true, true, 0},
      {6, "read the Log remark index", all, true, true, 0},
      {7, "read entry 1", {P3}, true, true, 0},
      {8, "count the entries for entry 1's primary link", {M1, P3}, true, true, 0},
      {9, "read entry 1 to erase its primary link", {M1, P3}, true, true, 0},
      {10, "write entry 1 without its primary link", {M1, P3}, true, true, 0},
      {11, "read entry 2 for entry 1's reminder", {P1, R1, M1, P2, P3}, true, true, 0},
      {12, "count the remarks for entry 1's first remark link", {P1, P3}, true, true, 0},
      {13, "read entry 1 to erase its remark link", {P1, P3}, true, true, 0},
      {14, "write entry 1 without its remark link", {P1, P3}, true, true, 0},
      {15, "read entry 2", all, true, true, 0},
      {16, "read entry 1 for entry 2's primary link", {P1, M1, P2, P3}, true, true, 0},
      {17, "read entry 3", {P1, M1}, true, true, 0},
      {18, "read entry 1 for entry 3's primary link", all, true, true, 0},
      {19, "read entry 3 to erase its primary link", {P1, M1}, true, true, 0},
      {20, "write entry 3 without its primary link", {P1, M1}, true, true, 0},
      {21, "read the Log header", all, false, false, kError},
      {22, "write the Log header", all, false, false, kError},
      {23, "flush the Log entry file", all, true, false, kError},
      {24, "close the Log entry file", all, true, true, 0},
      {25, "close the Log entry index", all, true, true, 0},
      {26, "close the Log remark file", all, true, true, 0},
      {27, "close the Log remark index", all, true, true, 0},
      {28, "open the Schedule entry file", all, true, false, dos::kFileNotOpen},
      {29, "open the Schedule entry index", all, true, true, 0},
      {30, "open the Schedule remark file", all, true, true, 0},
      {31, "open the Schedule remark index", all, true, true, 0},
      {32, "read the Schedule entry index", all, true, true, 0},
      {33, "read the Schedule remark index", all, true, true, 0},
      {34, "read the Schedule header", all, true, false, kError},
      {35, "write the Schedule header", all, true, false, kError},
      {36, "flush the Schedule entry file", all, true, true, kError},
      {37, "close the Schedule entry index", all, true, true, 0},
      {38, "close the Schedule remark file", all, true, true, 0},
      {39, "close the Schedule remark index", all, true, true, 0},
      {40, "close the Schedule entry file", all, true, true, 0},
  };
  int k = 1;
  for (;; ++k) {
    Job job;
    FaultFixture::Log().WriteTo(job.t.dir, EntryDb::Log);
    FaultFixture::Schedule().WriteTo(job.t.dir, EntryDb::Schedule);
    job.t.dos.InjectFault(k, kError);
    int stop = 0;
    try {
      job.Run();
    } catch (const RunTimeStop& s) {
      stop = s.code;
    }
    if (job.t.dos.FaultArmed()) {
      EXPECT_EQ(stop, 0);
      break;
    }
    ASSERT_LE(static_cast<std::size_t>(k), outcomes.size()) << "more file operations than expected";
    const Outcome& o = outcomes[static_cast<std::size_t>(k - 1)];
    ASSERT_EQ(o.k, k);
    SCOPED_TRACE(std::to_string(k) + ": " + o.operation);
    EntryDatabaseBuilder log = FaultFixture::Log();
    for (const Field f : o.erased) {
      if (f == P1) log.Primary(1, 0);
      if (f == R1) log.Reminder(1, 1, 0);
      if (f == M1) log.Remark(1, 1, 0);
      if (f == P2) log.Primary(2, 0);
      if (f == P3) log.Primary(3, 0);
    }
    if (o.log_marked) log.Marked();
    EntryDatabaseBuilder schedule = FaultFixture::Schedule();
    if (o.schedule_marked) schedule.Marked();
    EXPECT_EQ(stop, o.stop);
    const Bytes log_file = job.t.dir.Read(test::FilesOf(EntryDb::Log).entry_file);
    EXPECT_TRUE(OnlyLinksAndMarkChanged(FaultFixture::Log().EntryFile(), log_file));
    EXPECT_EQ(log_file, log.EntryFile());
    EXPECT_EQ(test::ReadEntryDb(job.t.dir, EntryDb::Log), log.Contents());
    EXPECT_EQ(test::ReadEntryDb(job.t.dir, EntryDb::Schedule), schedule.Contents());
  }
  EXPECT_EQ(static_cast<std::size_t>(k), outcomes.size() + 1);
}

// The frame of the wait for the second answer.
std::size_t SecondQuestionFrame(const std::vector<test::RecordingDisplay::Frame>& frames) {
  for (std::size_t f = 0; f < frames.size(); ++f)
    if (frames[f].rows[24].rfind("ARE YOU SURE", 0) == 0) return f;
  return frames.size();
}

// What row 25 may show while a pass runs: the pass message up to column 27,
// and in columns 28 to 32, black on light grey, the number of a slot in use
// right-aligned, or ">" over its first column when that slot tests a link;
// before a pass's first slot, the message's last character and blanks.
struct ProgressCheck {
  std::function<bool(int)> in_use, tests_links;
  int last = 0;

  ::testing::AssertionResult operator()(const test::RecordingDisplay::Frame& f) {
    const std::string& row = f.rows[24];
    if (row.substr(0, 27) != "Re-indexing schedule/log ..") return ::testing::AssertionFailure() << row;
    // The message alone, as a pass shows it before its first slot.
    if (row.substr(27, 5) == ".    ") {
      last = 0;
      return ::testing::AssertionSuccess();
    }
    for (int col = 28; col <= 32; ++col)
      if (f.bottom_attrs[static_cast<std::size_t>(col - 1)] != 0x70)
        return ::testing::AssertionFailure() << "attribute of column " << col;
    const std::string field = row.substr(27, 5);
    const bool marker = field[0] == '>';
    const int i = std::atoi(field.c_str() + 1);
    char expect[8];
    std::snprintf(expect, sizeof expect, "%5d", i);
    if (field.substr(1) != std::string(expect + 1) || (!marker && field[0] != ' '))
      return ::testing::AssertionFailure() << "field '" << field << "'";
    if (!in_use(i)) return ::testing::AssertionFailure() << i << " is not in use";
    if (marker && !tests_links(i)) return ::testing::AssertionFailure() << ">" << i << " tests no link";
    if (i < last) return ::testing::AssertionFailure() << i << " after " << last;
    last = i;
    return ::testing::AssertionSuccess();
  }
};

// A pass over a small fixture takes less than one frame: the terminal is
// shown the two questions and then, at the end, the last slot visited.
TEST(ReindexScheduleAndLog, ASmallPassShowsItsLastSlotInOneFrame) {
  ShownJob job;
  GoodDatabase().WriteTo(job.dir, EntryDb::Log);
  GoodDatabase().WriteTo(job.dir, EntryDb::Schedule);
  job.keys.Type("YY");
  const auto start = std::chrono::steady_clock::now();
  ReindexScheduleAndLog(job.s);
  const auto took = std::chrono::steady_clock::now() - start;
  job.con.Flush();
  const auto& frames = job.display.frames;
  const std::size_t asked = SecondQuestionFrame(frames);
  ASSERT_LT(asked, frames.size());
  // Entries 1 and 2 test links, entry 3 only its remark: no ">" for it.
  ProgressCheck check{[](int i) { return i >= 1 && i <= 3; }, [](int i) { return i <= 2; }};
  for (std::size_t f = asked + 1; f < frames.size(); ++f) {
    if (std::atoi(frames[f].rows[24].substr(28, 4).c_str()) < check.last) check.last = 0;  // the second pass
    EXPECT_TRUE(check(frames[f])) << "frame " << f;
  }
  EXPECT_EQ(frames.back().rows[24].substr(0, 32), "Re-indexing schedule/log ..    3");
  // When both passes took less than a frame's 16 ms, only the final frame
  // was drawn after the second question.
  if (took < std::chrono::milliseconds(16)) {
    EXPECT_EQ(frames.size(), asked + 2);
  }
}

// A pass over all 8180 slots lasts several frames: every frame shows a
// consistent counter, at most about 60 frames a second.
TEST(ReindexScheduleAndLog, EveryFrameOfALongPassShowsASlotInUse) {
  ShownJob job;
  // Even entries are their own primary and reminder; odd ones have no links.
  EntryDatabaseBuilder b(kEntrySlots + 1);
  for (int i = 1; i <= kEntrySlots; ++i) {
    b.InUse(i);
    if (i % 2 == 0) b.Primary(i, Link(i)).Reminder(i, 1, Link(i));
  }
  b.WriteTo(job.dir, EntryDb::Log);
  b.WriteTo(job.dir, EntryDb::Schedule);
  job.keys.Type("YY");
  const auto start = std::chrono::steady_clock::now();
  ReindexScheduleAndLog(job.s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  const auto& frames = job.display.frames;
  const std::size_t asked = SecondQuestionFrame(frames);
  ASSERT_LT(asked, frames.size());
  ProgressCheck check{[](int i) { return i >= 1 && i <= kEntrySlots; }, [](int i) { return i % 2 == 0; }};
  for (std::size_t f = asked + 1; f < frames.size(); ++f) {
    // The second pass starts its counter again.
    const int shown = std::atoi(frames[f].rows[24].substr(28, 4).c_str());
    if (shown < check.last) check.last = 0;
    EXPECT_TRUE(check(frames[f])) << "frame " << f;
  }
  if (took >= std::chrono::milliseconds(32)) {
    EXPECT_GE(frames.size(), asked + 2);  // frames were drawn while the passes ran
  }
  EXPECT_LE(static_cast<long>(frames.size() - asked - 1), took.count() / 16 + 1);
  EXPECT_EQ(test::ReadEntryDb(job.dir, EntryDb::Log), EntryDatabaseBuilder(b).Marked().Contents());
}

}  // namespace
}  // namespace korvex
