// The record of changes from the command line: `korvex --dry-run S` in a
// real 80x25 terminal with its usual screens and the report after the
// terminal is restored; --report=- with the report alone on standard output;
// the undo file that exists already; the undo from another directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/tmux_run.h"
#include "support/change_runs.h"
#include "support/entry_database_builder.h"
#include "support/json.h"
#include "support/schedule_texts.h"
#include "support/settings_file.h"

namespace korvex::test {
namespace {

std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Both databases with links to erase. In multi-user mode the lock reads a
// key typed ahead, so piped keys go with single-user mode.
struct Data {
  TempDir dir;
  explicit Data(bool multi_user, bool with_schedule_entry_file = true) {
    SettingsFile{.multi_user = multi_user ? 1.0 : 0.0}.WriteTo(dir);
    for (const EntryDb db : {EntryDb::Log, EntryDb::Schedule}) {
      EntryDatabaseBuilder b(4);
      b.Primary(1, 9).Remark(2, 3, 5).Reminder(3, 2, 3).InUse(1).InUse(2).InUse(3).RemarkRecords(2);
      if (db == EntryDb::Schedule && !with_schedule_entry_file) b.WithoutEntryFile();
      b.WriteTo(dir, db);
    }
  }
  test::Files Files() const { return FilesIn(dir); }
};

// Runs the program through the shell without a terminal: keys from the
// bytes of keys, standard output and error into files of work (standard
// output into out instead, when given).
struct Piped {
  TempDir work;
  int code = -1;
  Piped(const std::string& dir, const std::string& args, const std::string& keys = "", std::string out = "") {
    work.Write("keys", keys);
    if (out.empty()) out = work.File("out");
    const std::string line = "cd '" + dir + "' && '" + KorvexBinary() + "' " + args + " < '" + work.File("keys") +
                             "' > '" + out + "' 2> '" + work.File("err") + "'";
    const int status = std::system(line.c_str());
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Out() const { return Text("out"); }
  std::string Err() const { return Text("err"); }
  std::string Text(const char* name) const {
    const Bytes b = work.Read(name);
    return std::string(b.begin(), b.end());
  }
};

TEST(RecordEndToEnd, ADryRunShowsTheUsualScreensChangesNoFileAndPrintsTheReportAfterTheTerminal) {
  Data d(true);
  const Files before = FilesIn(d.dir);
  TmuxRun run(d.dir.path(), {.args = "--dry-run S"});
  const std::string first = Trimmed(kReindexFirstQuestion);
  ASSERT_TRUE(run.WaitFor(first));
  const std::vector<std::string> screen = run.Screen();
  for (std::size_t row = 0; row < kReindexWarning.size(); ++row)
    EXPECT_EQ(Trimmed(screen[row]), kReindexWarning[row]) << row + 1;
  EXPECT_EQ(Trimmed(screen[24]), first);
  run.Keys("y");
  ASSERT_TRUE(run.WaitFor(Trimmed(kReindexSecondQuestion)));
  run.Keys("y");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(FilesIn(d.dir), before);  // no data file, and no lock file either
  EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
  // The report follows the program's screen, once the terminal is back.
  const std::vector<std::string> lines = run.JoinedLines();
  std::size_t start = 0;
  while (start < lines.size() && Trimmed(lines[start]) != "{") ++start;
  ASSERT_LT(start, lines.size()) << ::testing::PrintToString(lines);
  std::string text;
  for (std::size_t i = start; i < lines.size() && Trimmed(lines[i]) != "}"; ++i) text += lines[i] + "\n";
  const Json report = ParseJson(text + "}\n");
  EXPECT_TRUE(report["dry_run"].boolean);
  EXPECT_EQ(report["mode"].text, "S");
  EXPECT_EQ(report["changes"].size(), 10u);  // three links and two marks in each database
  EXPECT_EQ(report["ended"]["how"].text, "normal");
}

// With --report=- the report alone is on standard output, so that it can
// go into jq; the last screen's text goes to the error output.
TEST(RecordEndToEnd, TheReportOnStandardOutputIsOneJsonDocumentAndTheLastScreenGoesToTheErrorOutput) {
  Data d(false, false);  // the Schedule entry file is missing: the run stops at its header
  const Piped run(d.dir.path(), "--report=- S", "yy");
  EXPECT_EQ(run.code, 103);
  const Json report = ParseJson(run.Out());
  EXPECT_FALSE(report["dry_run"].boolean);
  EXPECT_EQ(report["ended"]["how"].text, "runtime_error");
  EXPECT_EQ(report["ended"]["exit_code"].number, 103);
  EXPECT_EQ(report["changes"].size(), 5u);  // the Log's erasures and marks were written before
  EXPECT_NE(run.Err().find("Runtime error 103 at schedule/reindex.cpp:"), std::string::npos) << run.Err();
}

// A report that standard output does not take is no success: the repair is
// done, the line says why the report is missing, and the exit code is 74.
TEST(RecordEndToEnd, AReportThatStandardOutputRefusesEndsWith74) {
  Data d(false);
  const Piped run(d.dir.path(), "--report=- S", "yy", "/dev/full");
  EXPECT_EQ(run.code, 74);
  EXPECT_NE(run.Err().find("korvex: the report could not be written: standard output refused it"), std::string::npos)
      << run.Err();
  EXPECT_NE(FilesIn(d.dir), Data(false).Files());  // the repair itself was made
}

// With standard output into a pipe and standard input a terminal, the
// screens are drawn on that terminal, where the keys are typed, and the pipe
// carries the report alone.
TEST(RecordEndToEnd, ThroughAPipeTheScreensAndQuestionsAreOnTheTerminalAndTheReportAloneInThePipe) {
  Data d(false);
  TempDir work;
  const std::string out = work.File("out.json");
  TmuxRun run(d.dir.path(), {.args = "--report=- S | cat > '" + out + "'"});
  const std::string first = Trimmed(kReindexFirstQuestion);
  ASSERT_TRUE(run.WaitFor(first)) << ::testing::PrintToString(run.Screen());
  const std::vector<std::string> screen = run.Screen();
  for (std::size_t row = 0; row < kReindexWarning.size(); ++row)
    EXPECT_EQ(Trimmed(screen[row]), kReindexWarning[row]) << row + 1;
  run.Keys("y");
  ASSERT_TRUE(run.WaitFor(Trimmed(kReindexSecondQuestion)));
  run.Keys("y");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
  const Bytes bytes = work.Read("out.json");
  const Json report = ParseJson(std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(report["mode"].text, "S");
  EXPECT_EQ(report["changes"].size(), 10u);
  EXPECT_EQ(report["ended"]["how"].text, "normal");
  // The closing line went to the terminal, not into the pipe.
  EXPECT_TRUE(run.WaitFor("korvex S: 6 links erased (3 in C:M--WORK.QDF, 3 in C:M--JOURN.QDF)"));
}

TEST(RecordEndToEnd, AnUndoFileOrReportThatExistsIsAnErrorBeforeTheJobStarts) {
  for (const char* option : {"--undo-file", "--report"}) {
    SCOPED_TRACE(option);
    Data d(true);
    TempDir keep;
    keep.Write("old", "keep me");
    const Files before = FilesIn(d.dir);
    const Piped run(d.dir.path(), std::string(option) + "='" + keep.File("old") + "' S", "yy");
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.Err().find("the file exists"), std::string::npos) << run.Err();
    EXPECT_EQ(FilesIn(d.dir), before);
    EXPECT_EQ(keep.Read("old"), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  }
}

// Started elsewhere, the undo is told the data directory: its files must lie
// where their names lead there.
TEST(RecordEndToEnd, TheUndoWorksFromAnyDirectoryGivenTheDataDirectory) {
  Data d(false);
  TempDir keep, elsewhere;
  const Files before = FilesIn(d.dir);
  const std::string undo = keep.File("repair.undo");
  const Piped repair(d.dir.path(), "--undo-file='" + undo + "' S", "yy");
  ASSERT_EQ(repair.code, 0) << repair.Err();
  ASSERT_NE(FilesIn(d.dir), before);
  const Piped back(elsewhere.path(), "--directory='" + d.dir.path() + "' --undo='" + undo + "'");
  EXPECT_EQ(back.code, 0) << back.Err();
  EXPECT_EQ(FilesIn(d.dir), before);
  EXPECT_NE(back.Err().find("put back 2 files"), std::string::npos) << back.Err();
  // Now that the files are as before, they are not what the run left.
  const Piped again(elsewhere.path(), "--directory='" + d.dir.path() + "' --undo='" + undo + "'");
  EXPECT_EQ(again.code, 3);
  EXPECT_NE(again.Err().find("changed since the run left them"), std::string::npos) << again.Err();
}

}  // namespace
}  // namespace korvex::test
