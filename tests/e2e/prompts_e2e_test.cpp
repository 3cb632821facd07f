// At the prompts, the lock wait and the ways a run ends, in a real 80x25
// terminal: a report file that cannot be opened, the DOS command's last
// line, the screen after a lock wait, the settings file another user owns,
// the month prompt of mode N, termination signals with a print job pending,
// and the lock after a run-time stop or a DOS command.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/tmux_run.h"
#include "support/entry_database_builder.h"
#include "support/note_job_texts.h"
#include "support/note_month_files.h"
#include "support/settings_file.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

const std::string kFirst = kFirstQuestion.substr(0, kFirstQuestion.size() - 1);

struct Data {
  TempDir dir;
  explicit Data(double multi_user = 0) { SettingsFile{.multi_user = multi_user}.WriteTo(dir); }
  std::string Text(const char* name) const {
    if (!dir.Exists(name)) return "(none)";
    const Bytes b = dir.Read(name);
    return std::string(b.begin(), b.end());
  }
};

bool Shown(TmuxRun& run, const std::string& text) {
  for (const std::string& line : run.Lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Waits until a file exists; false after timeout_ms.
bool WaitForFile(TmuxRun& run, const TempDir& dir, const char* name, int timeout_ms = 5000) {
  for (int waited = 0; waited <= timeout_ms; waited += 20) {
    if (dir.Exists(name)) return true;
    run.WaitFor("\x01", 20);  // no such text: a pause that keeps looking
  }
  return false;
}

TmuxRun::Options Prompt(const std::string& args) { return {.args = args, .program = PromptBinary()}; }

// The prompt program at its question with a report line collected for the
// printer command, which writes what it gets into printed.txt.
struct Printing {
  Data d;
  TmuxRun run{d.dir.path(), {.args = "answer --printer='cat > printed.txt'", .program = PromptBinary()}};
  bool Started() {
    if (!run.WaitFor("Proceed?")) return false;
    run.Keys("M-p");
    if (!run.WaitFor("toPRNT")) return false;
    run.Keys("w");
    return true;
  }
};

// Runs a DOS command at the open prompt and waits at its "To continue".
void RunCommand(TmuxRun& run, const std::string& line) {
  run.Keys("M-d");
  ASSERT_TRUE(run.WaitFor("DOS command:"));
  run.Keys("-l " + line);
  run.Keys("Enter");
}

TEST(PromptsEndToEnd, AReportFileThatCannotBeOpenedIsSaidAndTheDosCommandGoesOn) {
  Data d(1);
  fs::create_directory(d.dir.File("TEXT.MX"));
  TmuxRun run(d.dir.path(), {.args = "--initials=ME S", .record = true});
  ASSERT_TRUE(run.WaitFor(kFirst));
  run.Keys("M-f");
  ASSERT_TRUE(run.WaitFor("toFILE"));
  for (int waited = 0; run.Raw().find(" Cannot open TEXT.MX") == std::string::npos && waited < 3000; waited += 20)
    run.WaitFor("\x01", 20);
  EXPECT_NE(run.Raw().find(" Cannot open TEXT.MX"), std::string::npos);
  RunCommand(run, "'echo hi'");
  ASSERT_TRUE(run.WaitFor("To continue, press")) << ::testing::PrintToString(run.Screen());
  run.Keys("Enter");
  ASSERT_TRUE(run.WaitFor(kFirst));
  run.Keys("n");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_FALSE(Shown(run, "Runtime error"));
  EXPECT_TRUE(fs::is_directory(d.dir.File("TEXT.MX")));
}

TEST(PromptsEndToEnd, TheDosCommandsLastLineStaysAboveTheMessage) {
  for (const bool to_file : {false, true}) {
    SCOPED_TRACE(to_file ? "report output to TEXT.MX" : "report output to the screen");
    Data d;
    TmuxRun run(d.dir.path(), Prompt("answer"));
    ASSERT_TRUE(run.WaitFor("Proceed?"));
    if (to_file) {
      run.Keys("M-f");
      ASSERT_TRUE(run.WaitFor("toFILE"));
    }
    RunCommand(run, "'seq 1 24; printf LAST'");
    ASSERT_TRUE(run.WaitFor("To continue, press"));
    const auto screen = run.Screen();
    if (to_file) {
      EXPECT_EQ(d.Text("TEXT.MX"), "\r\n");  // the line end goes to the report output alone
    } else {
      EXPECT_EQ(screen[22], "24");
      EXPECT_EQ(screen[23], "LAST");
      EXPECT_EQ(d.Text("TEXT.MX"), "(none)");
    }
    EXPECT_EQ(screen[24].rfind("To continue, press", 0), 0u);
    run.Keys("Enter");
    ASSERT_TRUE(run.WaitFor("Proceed?"));
    run.Keys("y");
    EXPECT_EQ(run.WaitExit(), 0);
  }
}

// A lock wait leaves no trace on the screen the job then draws: it is the
// screen of a run that found the lock free.
TEST(PromptsEndToEnd, ModeNsWarningIsDrawnAsWithoutALockWait) {
  std::vector<std::string> unlocked;
  {
    Data d(1);
    TmuxRun run(d.dir.path(), {.args = "--initials=ME N"});
    ASSERT_TRUE(run.WaitFor(kFirst));
    unlocked = run.Screen();
    run.Keys("n");
    EXPECT_EQ(run.WaitExit(), 0);
  }
  struct Case {
    const char* holder;
    const char* message;
  };
  for (const Case c : {Case{"ABC", "Waiting on ABC -- press ESC to abort"}, Case{"", "Press ESC & try again..."}}) {
    SCOPED_TRACE(c.message);
    Data d(1);
    d.dir.Write("TX.LOK", c.holder);
    TmuxRun run(d.dir.path(), {.args = "--initials=ME N"});
    ASSERT_TRUE(run.WaitFor(c.message));
    fs::remove(d.dir.File("TX.LOK"));
    ASSERT_TRUE(run.WaitFor(kFirst));
    EXPECT_EQ(run.Screen(), unlocked);
    run.Keys("n");
    EXPECT_EQ(run.WaitExit(), 0);
  }
}

TEST(PromptsEndToEnd, TheWaitMessageNamesTheHolderAsItChanges) {
  Data d(1);
  d.dir.Write("TX.LOK", "ABC");
  TmuxRun run(d.dir.path(), {.args = "--initials=ME S"});
  ASSERT_TRUE(run.WaitFor("Waiting on ABC -- press ESC to abort"));
  d.dir.Write("TX.LOK", "AXY");
  EXPECT_TRUE(run.WaitFor("Waiting on AXY -- press ESC to abort"));
  run.Keys("Escape");
  EXPECT_EQ(run.WaitExit(), 0);
}

// Run as another user, since root reads and writes any file whatever its
// mode; the settings file stays root's.
TEST(PromptsEndToEnd, ASettingsFileThisUserCannotWriteIsRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  struct Case {
    fs::perms mode;
    bool read;
  };
  for (const Case c : {Case{fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, true},
                       Case{fs::perms::none, false}}) {
    SCOPED_TRACE(c.read ? "read-only" : "unreadable");
    Data d;
    fs::permissions(d.dir.path(), fs::perms::all);
    fs::permissions(d.dir.File("Q-D-RATE.DAT"), c.mode);
    TmuxRun run(d.dir.path(),
                {.args = "--reuid=65534 --regid=65534 --clear-groups " + KorvexBinary() + " S", .program = "setpriv"});
    if (c.read) {
      ASSERT_TRUE(run.WaitFor(kFirst));
      run.Keys("n");
      EXPECT_EQ(run.WaitExit(), 0);
    } else {
      EXPECT_EQ(run.WaitExit(), 0);
      EXPECT_TRUE(Shown(run, "Q-D-RATE.DAT is missing..."));
      EXPECT_TRUE(Shown(run, "korvex: Q-D-RATE.DAT (" + d.dir.File("Q-D-RATE.DAT") + "): open: access denied"))
          << ::testing::PrintToString(run.Lines());
    }
  }
}

// Mode N with today on 15 MAR 1991: the months a day past its end would
// lead into are refused, with the message of any unacceptable date.
TEST(PromptsEndToEnd, ADayPastItsMonthsEndIsRefusedAtTheMonthPrompt) {
  struct Case {
    const char* typed;
    const char* repaired;  // the stem of the month repaired; none when empty
  };
  const NoteMonthFiles files = NoteMonthFiles(3, 2).Note(1, {1, 3});
  for (const Case c : {Case{"31 SEP", ""}, Case{"29 FEB", ""}, Case{"30 SEP", "SEP91"}}) {
    SCOPED_TRACE(c.typed);
    Data d;
    for (const char* stem : {"FEB91", "MAR91", "SEP91", "OCT91"}) files.WriteTo(d.dir, stem);
    TmuxRun run(d.dir.path(), Prompt("job 1991-03-15 N"));
    ASSERT_TRUE(run.WaitFor(kFirst));
    run.Keys("y");
    run.Keys("y");
    ASSERT_TRUE(run.WaitFor(kMonthPrompt));
    run.Keys("-l '" + std::string(c.typed) + "'");
    run.Keys("Enter");
    if (*c.repaired == '\0') {
      EXPECT_TRUE(run.WaitFor(std::string(c.typed) + " 91 is an unacceptable date -- press"));
      run.Keys("Enter");
      ASSERT_TRUE(run.WaitFor(kMonthPrompt + "MAR 91"));
      run.Keys("Escape");
    }
    EXPECT_EQ(run.WaitExit(), 0);
    for (const char* stem : {"FEB91", "MAR91", "SEP91", "OCT91"}) {
      const bool repaired = std::string(stem) == c.repaired;
      EXPECT_EQ(d.dir.Read(std::string(stem) + "NOT.QDF") != files.note, repaired) << stem;
    }
  }
}

// Today after 16 SEP 2049, the last day with a day number.
TEST(PromptsEndToEnd, ATodayWithoutADayNumberSuggestsNoMonth) {
  const std::string empty_field = kMonthPrompt.substr(0, kMonthPrompt.size() - 1);  // as the terminal shows it
  Data d;
  TmuxRun run(d.dir.path(), Prompt("job 2049-09-17 N"));
  ASSERT_TRUE(run.WaitFor(kFirst));
  run.Keys("y");
  run.Keys("y");
  ASSERT_TRUE(run.WaitFor(empty_field));
  EXPECT_EQ(run.Screen()[24], empty_field);
  for (const char* typed : {"", "T"}) {
    SCOPED_TRACE(typed);
    if (*typed != '\0') run.Keys(typed);
    run.Keys("Enter");
    ASSERT_TRUE(run.WaitFor("is an unacceptable date -- press"));
    run.Keys("Enter");
    ASSERT_TRUE(run.WaitFor(empty_field));
    EXPECT_EQ(run.Screen()[24], empty_field);
  }
  run.Keys("Escape");
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST(PromptsEndToEnd, ARunTimeStopGivesTheLockBackUntilADataFileChanged) {
  struct Case {
    const char* what;
    bool log, schedule, lock_stays;
  };
  for (const Case c :
       {Case{"no Log entry file", false, true, false}, Case{"no Schedule entry file", true, false, true}}) {
    SCOPED_TRACE(c.what);
    Data d(1);
    if (c.log) EntryDatabaseBuilder(3).InUse(1).WriteTo(d.dir, EntryDb::Log);
    if (c.schedule) EntryDatabaseBuilder(3).InUse(1).WriteTo(d.dir, EntryDb::Schedule);
    TmuxRun run(d.dir.path(), {.args = "--initials=ME S"});
    ASSERT_TRUE(run.WaitFor(kFirst));
    run.Keys("y");
    run.Keys("y");
    EXPECT_EQ(run.WaitExit(), 103);
    EXPECT_TRUE(Shown(run, "Runtime error 103 at "));
    EXPECT_EQ(d.dir.Exists("TX.LOK"), c.lock_stays);
  }
}

// Nothing tells what a DOS command did to the data files: after one the lock
// stays when the run ends early.
TEST(PromptsEndToEnd, AfterADosCommandTheLockStaysAfterCtrlBreak) {
  for (const bool command : {false, true}) {
    SCOPED_TRACE(command ? "after a DOS command" : "without one");
    Data d(1);
    TmuxRun run(d.dir.path(), {.args = "--initials=ME S"});
    ASSERT_TRUE(run.WaitFor(kFirst));
    if (command) {
      RunCommand(run, "true");
      ASSERT_TRUE(run.WaitFor("To continue, press"));
      run.Keys("Enter");
      ASSERT_TRUE(run.WaitFor(kFirst));
    }
    run.Keys("C-c");
    EXPECT_EQ(run.WaitExit(), 255);
    EXPECT_EQ(d.Text("TX.LOK"), command ? "ME" : "(none)");
  }
}

// The run unwinds to its end: the pending print job is printed, the terminal
// restored, and the signal ends the process. A DOS command that runs gets
// the signal too.
TEST(PromptsEndToEnd, ATerminationSignalPrintsThePendingJobAndEndsBySignal) {
  struct Case {
    int sig;
    bool in_command;
  };
  for (const Case c : {Case{SIGTERM, false}, Case{SIGHUP, false}, Case{SIGTERM, true}}) {
    SCOPED_TRACE("signal " + std::to_string(c.sig) + (c.in_command ? " during a DOS command" : ""));
    Printing p;
    ASSERT_TRUE(p.Started());
    TmuxRun& run = p.run;
    const Data& d = p.d;
    if (c.in_command) {
      RunCommand(run, "'echo started > started.txt; sleep 30; touch late.txt'");
      ASSERT_TRUE(WaitForFile(run, d.dir, "started.txt"));
    } else {
      // An empty DOS command line shows that the keys before it were taken.
      RunCommand(run, "''");
      ASSERT_TRUE(run.WaitFor("Proceed?"));
    }
    run.Signal(c.sig);
    EXPECT_EQ(run.WaitExit(), 128 + c.sig);
    // The command's line end goes to the printer too.
    EXPECT_EQ(d.Text("printed.txt"), c.in_command ? "REPORT LINE\r\n\r\n" : "REPORT LINE\r\n");
    EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
    EXPECT_FALSE(d.dir.Exists("late.txt"));
  }
}

// A second termination signal, while a DOS command that ignores the first
// keeps the run from unwinding, ends the process at once and says that the
// print job was lost.
TEST(PromptsEndToEnd, ASecondTerminationSignalEndsAtOnceAndSaysThePrintJobWasLost) {
  Printing p;
  ASSERT_TRUE(p.Started());
  TmuxRun& run = p.run;
  const Data& d = p.d;
  RunCommand(run, "'trap \"echo > noted.txt\" TERM; echo > started.txt; while :; do sleep 0.05; done'");
  ASSERT_TRUE(WaitForFile(run, d.dir, "started.txt"));
  run.Signal(SIGTERM);
  ASSERT_TRUE(WaitForFile(run, d.dir, "noted.txt"));  // passed on to the command
  run.Signal(SIGTERM);
  EXPECT_EQ(run.WaitExit(), 128 + SIGTERM);
  EXPECT_EQ(d.Text("printed.txt"), "(none)");
  EXPECT_TRUE(Shown(run, "korvex: ended at once by a signal; a print job was lost"))
      << ::testing::PrintToString(run.Lines());
  EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
}

}  // namespace
}  // namespace korvex::test
