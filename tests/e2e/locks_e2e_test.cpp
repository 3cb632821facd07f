// The job lock in a real terminal: waiting on another workstation, giving up
// with Esc, breaking the lock with Ctrl+F, and Ctrl+C while waiting.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "e2e/tmux_run.h"
#include "support/settings_file.h"

namespace korvex::test {
namespace {

struct LockedData {
  TempDir data;
  LockedData() {
    SettingsFile{.lock_drive = 'C', .multi_user = 1}.WriteTo(data);
    data.Write("TX.LOK", "ABC");
  }
};

const std::string kWaiting = "Waiting on ABC -- press ESC to abort";

// Each busy pass of the wait beeps once; the terminal receives one bell byte.
long Bells(TmuxRun& run) {
  // The run must have been started with .record = true, since Raw reads the recording. While the
  // program runs, this count covers just what tmux has copied so far; after WaitExit, Raw waits
  // for the end mark, so the count is final.
  const std::string raw = run.Raw();
  return std::count(raw.begin(), raw.end(), '\a');
}

// Polls every 10 ms for about 8 seconds. It returns true at n bells or more, so a slow poll can
// come back with the count already past n; tests that depend on being in a particular pause check
// for equality afterwards.
bool WaitForBells(TmuxRun& run, long n) {
  for (int waited = 0; waited < 8000; waited += 10) {
    if (Bells(run) >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(LocksEndToEnd, EscWhileWaitingForTheLockEndsWithZeroAndLeavesTheLockFile) {
  LockedData d;
  TmuxRun run(d.data.path(), {.args = "S --initials=JD"});
  ASSERT_TRUE(run.WaitFor(kWaiting));
  const auto screen = run.Screen();
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen[24], kWaiting);
  run.Keys("Escape");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(d.data.Read("TX.LOK"), Bytes({'A', 'B', 'C'}));
  EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
}

TEST(LocksEndToEnd, EscDuringThePauseEndsTheWaitAfterExactlyOneMoreBeep) {
  LockedData d;
  TmuxRun run(d.data.path(), {.args = "S --initials=JD", .record = true});
  // A pass beeps and pauses a second: generous bounds around the second
  // between the first two beeps. The second pass pauses now.
  ASSERT_TRUE(WaitForBells(run, 1));
  const auto first = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitForBells(run, 2));
  EXPECT_GE(std::chrono::steady_clock::now() - first, std::chrono::milliseconds(500));
  ASSERT_EQ(Bells(run), 2);
  run.Keys("Escape");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(Bells(run), 3);  // the pass that reads the Esc still beeps
  EXPECT_EQ(d.data.Read("TX.LOK"), Bytes({'A', 'B', 'C'}));
}

TEST(LocksEndToEnd, AltKeysAndArrowsDuringThePauseAreNotEsc) {
  // Each key is read at the start of a pass, its two codes in two passes.
  LockedData d;
  TmuxRun run(d.data.path(), {.args = "S --initials=JD", .record = true});
  ASSERT_TRUE(WaitForBells(run, 1));
  ASSERT_EQ(Bells(run), 1);  // typed during the first pause
  run.Keys("M-x");
  run.Keys("Up");
  ASSERT_TRUE(WaitForBells(run, 5));
  ASSERT_EQ(Bells(run), 5);  // the fifth pass pauses; the Esc comes in it
  run.Keys("Escape");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(Bells(run), 6);
}

TEST(LocksEndToEnd, CtrlFBreaksTheLockAndTheRunTakesAndReleasesIt) {
  LockedData d;
  TmuxRun run(d.data.path(), {.args = "--initials=JD S"});
  ASSERT_TRUE(run.WaitFor(kWaiting));
  run.Keys("C-f");
  ASSERT_TRUE(run.WaitFor("Do you wish to proceed"));
  run.Keys("n");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_FALSE(d.data.Exists("TX.LOK"));
}

TEST(LocksEndToEnd, CtrlCWhileWaitingIsCtrlBreak) {
  LockedData d;
  TmuxRun run(d.data.path(), {.args = "N --initials=JD"});
  ASSERT_TRUE(run.WaitFor(kWaiting));
  run.Keys("C-c");
  EXPECT_EQ(run.WaitExit(), 255);
  bool caret = false;
  for (const std::string& line : run.Lines()) caret = caret || line.find("^C") != std::string::npos;
  EXPECT_TRUE(caret);
  EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
  EXPECT_EQ(d.data.Read("TX.LOK"), Bytes({'A', 'B', 'C'}));
}

TEST(LocksEndToEnd, AnInterruptSignalIsCtrlBreakToo) {
  LockedData d;
  TmuxRun run(d.data.path(), {.args = "S --initials=JD"});
  ASSERT_TRUE(run.WaitFor(kWaiting));
  run.Signal(SIGINT);
  EXPECT_EQ(run.WaitExit(), 255);
  EXPECT_TRUE(run.WaitFor("^C"));
  EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
}

TEST(LocksEndToEnd, ATerminationSignalRestoresTheTerminal) {
  LockedData d;
  TmuxRun run(d.data.path(), {.args = "S --initials=JD"});
  ASSERT_TRUE(run.WaitFor(kWaiting));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.WaitExit(), 128 + SIGTERM);
  EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
}

// `timeout 10 korvex ARGS </dev/null` in dir: its exit code (124 when it
// hung) and what it wrote on the error output.
struct WithoutInput {
  TempDir work;
  int code = -1;
  std::string said;
  WithoutInput(const std::string& dir, const std::string& args) {
    const std::string line = "cd '" + dir + "' && timeout 10 '" + KorvexBinary() + "' " + args +
                             " </dev/null >/dev/null 2>'" + work.File("err") + "'";
    const int status = std::system(line.c_str());
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const Bytes b = work.Read("err");
    said.assign(b.begin(), b.end());
  }
};

// Standard input at its end never hangs the lock wait: a held lock ends the
// run as at a question, a lock file that cannot be created stops it with the
// error, and a free lock is taken and the job runs.
TEST(LocksEndToEnd, WithoutInputTheLockWaitEndsAndALockFileThatCannotBeMadeStops) {
  {
    LockedData d;
    const WithoutInput run(d.data.path(), "C --initials=JD");
    EXPECT_EQ(run.code, 255);
    EXPECT_NE(run.said.find("korvex: the input ended while waiting for the lock C:TX.LOK (" + d.data.File("TX.LOK") +
                            "), held by ABC"),
              std::string::npos)
        << run.said;
    EXPECT_EQ(d.data.Read("TX.LOK"), Bytes({'A', 'B', 'C'}));
  }
  {
    TempDir data;
    data.Write("Q-D-RATE.DAT", Bytes(1057, 0xFF));  // multi-user, with drive letters that are none
    const WithoutInput run(data.path(), "C --initials=JD");
    EXPECT_EQ(run.code, 15);
    EXPECT_NE(run.said.find("korvex: \\xFF:TX.LOK: create the lock file: invalid drive"), std::string::npos)
        << run.said;
    EXPECT_EQ(data.Names(), std::vector<std::string>{"Q-D-RATE.DAT"});
  }
  {
    TempDir data;
    SettingsFile{.lock_drive = 'C', .multi_user = 1}.WriteTo(data);
    data.Write("M--PRJCT.QDF", Bytes(1158, 0));  // the header alone
    const WithoutInput run(data.path(), "C --initials=JD");
    EXPECT_EQ(run.code, 0) << run.said;
    // The job ran (the index pass made the index) and gave the lock back.
    EXPECT_EQ(data.Names(), (std::vector<std::string>{"M--PRJCT.QDF", "M--PRJCT.QDI", "Q-D-RATE.DAT"}));
  }
}

// Two workstations: A holds the lock and is slow (at its first question, and
// for one row stopped outright); B waits, its user presses Ctrl+F, and B
// takes the lock. When A goes on it sees that its lock was broken and stops
// with 75 before it changes anything, leaving B's lock file (or none, once
// B has ended) alone.
TEST(LocksEndToEnd, AHolderWhoseLockWasBrokenWithCtrlFStopsWith75) {
  for (const bool b_ends_first : {false, true}) {
    SCOPED_TRACE(b_ends_first ? "B has ended" : "B holds the lock");
    TempDir data;
    SettingsFile{.lock_drive = 'C', .multi_user = 1}.WriteTo(data);
    data.Write("M--WORK.QDF", Bytes(3 * 119, 0));
    const Bytes settings = data.Read("Q-D-RATE.DAT");
    TmuxRun a(data.path(), {.args = "S --initials=AAA"});
    ASSERT_TRUE(a.WaitFor("Do you wish to proceed"));
    ASSERT_EQ(data.Read("TX.LOK"), Bytes({'A', 'A', 'A'}));
    if (b_ends_first) a.Signal(SIGSTOP);
    TmuxRun b(data.path(), {.args = "S --initials=BBB"});
    ASSERT_TRUE(b.WaitFor("Waiting on AAA -- press ESC to abort"));
    b.Keys("C-f");
    ASSERT_TRUE(b.WaitFor("Do you wish to proceed"));
    ASSERT_EQ(data.Read("TX.LOK"), Bytes({'B', 'B', 'B'}));
    if (b_ends_first) {
      b.Keys("n");
      EXPECT_EQ(b.WaitExit(), 0);
      ASSERT_FALSE(data.Exists("TX.LOK"));
      a.Signal(SIGCONT);
    }
    a.Keys("y");  // the key A waited for: the first thing it does is to look at its lock
    EXPECT_EQ(a.WaitExit(), 75);
    std::string shown;  // the terminal's lines joined, since the long ones wrap at 80 columns
    for (const std::string& line : a.Lines()) shown += line.size() == 80 ? line : line + "\n";
    EXPECT_NE(shown.find("The lock was broken at another workstation -- stopped"), std::string::npos) << shown;
    EXPECT_NE(shown.find("korvex: C:TX.LOK (" + data.File("TX.LOK") +
                         "): hold the lock: the lock was broken: its file is gone or another's"),
              std::string::npos)
        << shown;
    EXPECT_EQ(a.SttyAfter(), a.SttyBefore());
    // Nothing of A's job was done, and B's lock file is B's.
    EXPECT_EQ(data.Read("M--WORK.QDF"), Bytes(3 * 119, 0));
    EXPECT_EQ(data.Read("Q-D-RATE.DAT"), settings);
    if (!b_ends_first) {
      EXPECT_EQ(data.Read("TX.LOK"), Bytes({'B', 'B', 'B'}));
      b.Keys("n");
      EXPECT_EQ(b.WaitExit(), 0);
    }
    EXPECT_FALSE(data.Exists("TX.LOK"));
  }
}

TEST(LocksEndToEnd, PipedKeysAnswerTheLockWait) {
  LockedData d;
  d.data.Write("keys", "\x1b");
  TmuxRun run(d.data.path(), {.args = "C --initials=JD", .stdin_file = d.data.File("keys")});
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(d.data.Read("TX.LOK"), Bytes({'A', 'B', 'C'}));
}

}  // namespace
}  // namespace korvex::test
