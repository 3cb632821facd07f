// The job lock in a real terminal: waiting on another workstation, giving up
// with Esc, breaking the lock with Ctrl+F, and Ctrl+C while waiting.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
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
  const std::string raw = run.Raw();
  return std::count(raw.begin(), raw.end(), '\a');
}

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

TEST(LocksEndToEnd, PipedKeysAnswerTheLockWait) {
  LockedData d;
  d.data.Write("keys", "\x1b");
  TmuxRun run(d.data.path(), {.args = "C --initials=JD", .stdin_file = d.data.File("keys")});
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(d.data.Read("TX.LOK"), Bytes({'A', 'B', 'C'}));
}

}  // namespace
}  // namespace korvex::test
