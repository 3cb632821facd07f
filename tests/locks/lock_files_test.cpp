#include "locks/lock_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/program.h"
#include "support/session.h"

namespace korvex {
namespace {

using test::Bytes;

// A multi-user session of the workstation "JD" with its lock drive on the
// temporary directory.
struct LockTest : ::testing::Test {
  test::TestSession t;
  void SetUp() override {
    t.s.settings.MultiUser = true;
    t.s.settings.LockDrive = 'F';
    t.s.locks.UserInitials = "JD";
  }
  Bytes LockFile() { return t.dir.Read("TX.LOK"); }
};

TEST_F(LockTest, SingleUserModeTouchesNoFile) {
  t.s.settings.MultiUser = false;
  t.dir.Write("TX.LOK", "ABC");
  TakeLock(t.s, "TX");
  EXPECT_FALSE(t.s.locks.LockBusy);
  TryLock(t.s, "TX");
  EXPECT_FALSE(t.s.locks.LockBusy);
  EXPECT_TRUE(t.s.locks.LockOwner.empty());
  t.s.locks.LockOwner = "JD";
  ReleaseLock(t.s, "TX");
  MarkShareable(t.s, "F:TX.LOK");
  EXPECT_EQ(LockFile(), Bytes({'A', 'B', 'C'}));
  EXPECT_EQ(t.dir.Names(), std::vector<std::string>{"TX.LOK"});
  EXPECT_EQ(t.dos.FileMode(), dos::kModeReadWrite);
  EXPECT_EQ(t.keys.Sleeps(), 0);
}

TEST_F(LockTest, AFreeLockIsTakenAtOnceWithTheInitialsAsItsContent) {
  t.s.input.ScratchKey = 'q';
  TakeLock(t.s, "TX");
  EXPECT_FALSE(t.s.locks.LockBusy);
  EXPECT_EQ(LockFile(), Bytes({'J', 'D'}));
  EXPECT_EQ(t.s.locks.LockOwner.view(), "JD");
  EXPECT_EQ(t.dos.FileMode(), dos::kModeShared);
  EXPECT_EQ(t.con.screen().TakeBells(), 0);
  EXPECT_EQ(t.Trimmed(25), "");
  EXPECT_EQ(t.s.input.ScratchKey, 'q');  // put back
  ReleaseLock(t.s, "TX");
  EXPECT_FALSE(t.dir.Exists("TX.LOK"));
  EXPECT_TRUE(t.s.locks.LockOwner.empty());
}

TEST_F(LockTest, AnotherHolderIsWaitedForOnceASecondWithOneMessage) {
  t.dir.Write("tx.lok", "ABC\r\n");
  t.keys.on_sleep = [&](int) {
    if (t.keys.Sleeps() == 2) t.con.screen().WriteDirect(std::string(80, '.'), 25, 1, 0x07);
    if (t.keys.Sleeps() == 6) std::filesystem::remove(t.dir.File("tx.lok"));
  };
  TakeLock(t.s, "TX");
  EXPECT_FALSE(t.s.locks.LockBusy);
  EXPECT_EQ(t.keys.Sleeps(), 6);  // three busy passes of a beep and a second
  EXPECT_EQ(t.keys.Now(), 3 * 1010);
  EXPECT_EQ(t.con.screen().TakeBells(), 3);
  EXPECT_EQ(t.Row(25), std::string(80, '.'));
  EXPECT_EQ(t.s.status.WorkLine.view(), "Waiting on ABC -- press ESC to abort ");
  EXPECT_EQ(LockFile(), Bytes({'J', 'D'}));
}

TEST_F(LockTest, TheWaitingMessageNamesTheHolder) {
  t.dir.Write("TX.LOK", "ABC");
  t.keys.Type("\x1b", 500);
  TakeLock(t.s, "TX");
  EXPECT_EQ(t.Trimmed(25), "Waiting on ABC -- press ESC to abort");
  EXPECT_EQ(t.con.screen().At(1, 25).attr, 0x70);
}

TEST_F(LockTest, EscGivesUpAfterOneMoreAttemptAndLeavesTheLockFile) {
  t.dir.Write("TX.LOK", "ABC");
  t.keys.Type("\x1b", 1500);
  TakeLock(t.s, "TX");
  EXPECT_TRUE(t.s.locks.LockBusy);
  EXPECT_EQ(t.keys.Now(), 3 * 1010);  // pressed during the second pause, seen in the third pass
  EXPECT_EQ(LockFile(), Bytes({'A', 'B', 'C'}));
  ReleaseLock(t.s, "TX");  // not ours: nothing happens
  EXPECT_EQ(LockFile(), Bytes({'A', 'B', 'C'}));
}

TEST_F(LockTest, CtrlFBreaksTheLockAndTakesIt) {
  t.dir.Write("TX.LOK", "ABC");
  t.keys.Type("\x06", 500);
  TakeLock(t.s, "TX");
  EXPECT_FALSE(t.s.locks.LockBusy);
  EXPECT_EQ(t.keys.Now(), 1010);
  EXPECT_EQ(LockFile(), Bytes({'J', 'D'}));
}

TEST_F(LockTest, AnEmptyLockFileIsAnUnknownOwnerTriedAgainWithoutPause) {
  t.dir.Write("TX.LOK", "");
  t.keys.on_sleep = [&](int) {
    if (t.keys.Sleeps() == 20) t.dir.Write("TX.LOK", "JD");  // our own text appears
  };
  TakeLock(t.s, "TX");
  EXPECT_FALSE(t.s.locks.LockBusy);
  EXPECT_EQ(t.keys.Sleeps(), 20);
  EXPECT_EQ(t.keys.Now(), 20 * 10);  // only the beeps
  EXPECT_EQ(t.s.status.WorkLine.view(), "Press ESC & try again...");
}

TEST_F(LockTest, AnUnreadableLockFileIsAnUnknownOwner) {
  std::filesystem::create_directory(t.dir.File("TX.LOK"));  // exists, and cannot be read as a file
  TryLock(t.s, "TX");
  EXPECT_TRUE(t.s.locks.LockBusy);
  EXPECT_TRUE(t.s.locks.LockOwner.empty());
}

TEST_F(LockTest, OurOwnLockFileIsTakenAtOnceAndReleased) {
  t.dir.Write("TX.LOK", "JD\r\nmore");
  TakeLock(t.s, "TX");
  EXPECT_FALSE(t.s.locks.LockBusy);
  EXPECT_EQ(t.s.locks.LockOwner.view(), "JD");
  EXPECT_EQ(t.dos.FileMode(), dos::kModeReadWrite);  // not created here, so not marked
  ReleaseLock(t.s, "TX");
  EXPECT_FALSE(t.dir.Exists("TX.LOK"));
}

TEST_F(LockTest, ReleaseWithoutALockDeletesNothing) {
  t.dir.Write("TX.LOK", "JD");
  ReleaseLock(t.s, "TX");
  EXPECT_TRUE(t.dir.Exists("TX.LOK"));
}

TEST_F(LockTest, CodesAndNames) {
  // A long code is cut to nine characters, and the name to fourteen.
  t.s.settings.LockDrive = 'C';
  TryLock(t.s, "ABCDEFGHIJK");
  EXPECT_EQ(t.dir.Names(), std::vector<std::string>{"ABCDEFGHI.LO"});
  int h = -1;
  EXPECT_TRUE(CreateNewFile(t.s, "C:M--PRJCT.QDF", h));
  t.dos.Close(h);
  EXPECT_TRUE(t.dir.Exists("M--PRJCT.QDF"));
  EXPECT_FALSE(CreateNewFile(t.s, "C:M--PRJCT.QDF", h));
}

TEST(DefaultInitials, AreStablePerMachineAndDifferBetweenMachines) {
  const std::string a = DefaultInitials("4c4c4544-0044-3010-8039-b4c04f4a4e32");
  EXPECT_EQ(a.size(), 5u);
  EXPECT_EQ(a, DefaultInitials("4c4c4544-0044-3010-8039-b4c04f4a4e32"));
  EXPECT_NE(a, DefaultInitials("4c4c4544-0044-3010-8039-b4c04f4a4e33"));
  EXPECT_NE(DefaultInitials("alpha"), DefaultInitials("beta"));
  for (char c : a) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << c;
}

// The job lock around the run's job.
TEST_F(LockTest, EveryJobLetterTakesTheLockAndReleasesItAfter) {
  for (char mode : {'S', 'N', 'C'}) {
    t.dir.Write("TX.LOK", "JD");           // ours: taken without waiting, then released
    if (mode == 'S') t.keys.Type("N", 1);  // the job's first question, answered no once the lock is taken
    t.s.shell.ModeLetter = mode;
    RunSelectedJob(t.s);
    EXPECT_FALSE(t.dir.Exists("TX.LOK")) << mode;
  }
  t.s.shell.ModeLetter = ' ';
  t.dir.Write("TX.LOK", "JD");
  RunSelectedJob(t.s);  // no lock taken, none released
  EXPECT_TRUE(t.dir.Exists("TX.LOK"));
}

TEST_F(LockTest, AJobGivenUpWhileWaitingReleasesNothing) {
  t.dir.Write("TX.LOK", "ABC");
  t.keys.Type("\x1b");
  t.s.shell.ModeLetter = 'S';
  RunSelectedJob(t.s);
  EXPECT_TRUE(t.s.locks.LockBusy);
  EXPECT_EQ(LockFile(), Bytes({'A', 'B', 'C'}));
}

}  // namespace
}  // namespace korvex
