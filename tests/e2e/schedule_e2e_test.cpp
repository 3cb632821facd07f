// Mode S in a real 80x25 terminal: the warning and the two questions as the
// user sees them, a refusal that leaves every file as it was, a repair, and
// the run-time stop of a missing Log entry file.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "e2e/tmux_run.h"
#include "support/entry_database_builder.h"
#include "support/schedule_texts.h"
#include "support/settings_file.h"

namespace korvex::test {
namespace {

std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

const std::vector<std::string>& kWarning = kReindexWarning;
const std::string kFirst = Trimmed(kReindexFirstQuestion);
const std::string kSecond = Trimmed(kReindexSecondQuestion);

// Entry 1 lists reminder 2, which returns the link; entry 3 has a remark
// link past the remark file and a primary link that entry 1 does not return.
EntryDatabaseBuilder Damaged() {
  EntryDatabaseBuilder b(4);
  b.Reminder(1, 1, 3).Primary(2, 2).Remark(3, 1, 1).Remark(3, 2, 5).Primary(3, 2);
  return b.InUse(1).InUse(2).InUse(3).RemarkRecords(2);
}
EntryDatabaseBuilder Repaired() {
  EntryDatabaseBuilder b = Damaged();
  return b.Remark(3, 2, 0).Primary(3, 0).Marked();
}

// FNV-1a of every file in dir, by name.
std::map<std::string, std::uint64_t> Checksums(const TempDir& dir) {
  std::map<std::string, std::uint64_t> sums;
  for (const std::string& name : dir.Names()) {
    std::uint64_t h = 14695981039346656037ull;
    for (const std::uint8_t b : dir.Read(name)) h = (h ^ b) * 1099511628211ull;
    sums[name] = h;
  }
  return sums;
}

struct Data {
  TempDir dir;
  Data(bool with_log_entry_file = true) {
    SettingsFile{}.WriteTo(dir);
    EntryDatabaseBuilder log = Damaged();
    if (!with_log_entry_file) log.WithoutEntryFile();
    log.WriteTo(dir, EntryDb::Log);
    Damaged().WriteTo(dir, EntryDb::Schedule);
  }
};

TEST(ScheduleEndToEnd, TheWarningAndTheFirstQuestionAndNoLeavesEveryFileAsItWas) {
  Data d;
  const auto before = Checksums(d.dir);
  TmuxRun run(d.dir.path(), {.args = "S"});
  ASSERT_TRUE(run.WaitFor(kFirst));
  const std::vector<std::string> screen = run.Screen();
  ASSERT_EQ(screen.size(), 25u);
  for (std::size_t row = 0; row < kWarning.size(); ++row) EXPECT_EQ(Trimmed(screen[row]), kWarning[row]) << row + 1;
  for (std::size_t row = kWarning.size(); row < 24; ++row) EXPECT_EQ(Trimmed(screen[row]), "") << row + 1;
  EXPECT_EQ(Trimmed(screen[24]), kFirst);
  run.Keys("n");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(Checksums(d.dir), before);
}

TEST(ScheduleEndToEnd, YesTwiceRepairsBothDatabasesAndEndsWithZero) {
  Data d;
  TmuxRun run(d.dir.path(), {.args = "S"});
  ASSERT_TRUE(run.WaitFor(kFirst));
  run.Keys("y");
  ASSERT_TRUE(run.WaitFor(kSecond));
  EXPECT_EQ(Trimmed(run.Screen()[24]), kSecond);
  run.Keys("y");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(ReadEntryDb(d.dir, EntryDb::Log), Repaired().Contents());
  EXPECT_EQ(ReadEntryDb(d.dir, EntryDb::Schedule), Repaired().Contents());
  const Bytes header = d.dir.Read("M--WORK.QDF");
  EXPECT_EQ(std::string(header.begin() + 15, header.begin() + 25), "RE-INDEXED");
  EXPECT_EQ(std::string(header.begin() + 28, header.begin() + 56), "DATABASE HAS BEEN RE-INDEXED");
}

TEST(ScheduleEndToEnd, AMissingLogEntryFileIsRuntimeError103) {
  Data d(false);
  const auto before = Checksums(d.dir);
  TmuxRun run(d.dir.path(), {.args = "S"});
  ASSERT_TRUE(run.WaitFor(kFirst));
  run.Keys("y");
  ASSERT_TRUE(run.WaitFor(kSecond));
  run.Keys("y");
  EXPECT_EQ(run.WaitExit(), 103);
  // The report is written at the cursor, which the status line left behind
  // the pass message.
  bool shown = false;
  for (const std::string& line : run.Lines())
    shown = shown || line.find("Runtime error 103 at schedule/reindex.cpp:") != std::string::npos;
  EXPECT_TRUE(shown) << ::testing::PrintToString(run.Lines());
  // Neither database was changed: the stop comes before the Schedule pass.
  EXPECT_EQ(Checksums(d.dir), before);
}

}  // namespace
}  // namespace korvex::test
