#include "locks/lock_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/run_time_stop.h"
#include "console/program_end.h"
#include "shell/program.h"
#include "support/child_process.h"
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
  // A key due long after the test has ended keeps the input open, as a
  // terminal's is: the end of the input would end the wait.
  void KeepInputOpen() { t.keys.Type("q", 3600 * 1000); }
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

// Once taken after a wait, the status line is cleared and the cursor is
// where it stood before the wait.
TEST_F(LockTest, AnotherHolderIsWaitedForOnceASecondWithOneMessage) {
  t.dir.Write("tx.lok", "ABC\r\n");
  t.con.MoveCursor(9, 4);
  std::string row_in_last_pause;
  KeepInputOpen();
  t.keys.on_sleep = [&](int) {
    if (t.keys.Sleeps() == 2) t.con.screen().WriteDirect(std::string(80, '.'), 25, 1, 0x07);
    if (t.keys.Sleeps() == 6) {
      row_in_last_pause = t.Row(25);
      std::filesystem::remove(t.dir.File("tx.lok"));
    }
  };
  TakeLock(t.s, "TX");
  EXPECT_FALSE(t.s.locks.LockBusy);
  EXPECT_EQ(t.keys.Sleeps(), 6);  // three busy passes of a beep and a second
  EXPECT_EQ(t.keys.Now(), 3 * 1010);
  EXPECT_EQ(t.con.screen().TakeBells(), 3);
  EXPECT_EQ(row_in_last_pause, std::string(80, '.'));  // the message was not written again
  EXPECT_EQ(t.Trimmed(25), "");
  EXPECT_EQ(t.s.status.WorkLine.view(), "");
  EXPECT_EQ(t.con.CursorColumn(), 9);
  EXPECT_EQ(t.con.CursorRow(), 4);
  EXPECT_EQ(LockFile(), Bytes({'J', 'D'}));
}

// The message is written again whenever the holder's text differs from the
// one shown, also when only its later letters do.
TEST_F(LockTest, TheWaitingMessageFollowsTheHolder) {
  t.dir.Write("TX.LOK", "ABC");
  KeepInputOpen();
  std::vector<std::string> shown;
  t.keys.on_sleep = [&](int) {
    if (t.keys.Sleeps() % 2 == 0) shown.push_back(t.Trimmed(25));
    if (t.keys.Sleeps() == 2) t.dir.Write("TX.LOK", "AXY");
    if (t.keys.Sleeps() == 4) std::filesystem::remove(t.dir.File("TX.LOK"));
  };
  TakeLock(t.s, "TX");
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Waiting on ABC -- press ESC to abort", "Waiting on AXY -- press ESC to abort"}));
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

// With --yes the wait ends after its limit, counted in its own pauses; no
// typed key but Esc counts, so Ctrl+F never breaks another's lock.
TEST_F(LockTest, WithYesTheWaitGivesUpAfterItsLimitAndOnlyEscCounts) {
  t.dir.Write("TX.LOK", "ABC");
  t.s.input.AnswerYes = true;
  t.s.locks.WaitLimitMs = 3000;
  t.keys.Type("\x06", 500).Type("y", 1500);
  TakeLock(t.s, "TX");
  EXPECT_TRUE(t.s.locks.LockBusy);
  EXPECT_TRUE(t.s.locks.GaveUp);
  EXPECT_EQ(t.keys.Now(), 3 * 1010);  // three waits of a beep and a second, then one more look
  EXPECT_EQ(LockFile(), Bytes({'A', 'B', 'C'}));
  EXPECT_EQ(t.s.locks.LockOwner.view(), "ABC");

  test::TestSession other;
  other.s.settings.MultiUser = true;
  other.s.settings.LockDrive = 'F';
  other.s.locks.UserInitials = "JD";
  other.s.input.AnswerYes = true;
  other.dir.Write("TX.LOK", "ABC");
  other.keys.Type("\x1b", 500);
  TakeLock(other.s, "TX");
  EXPECT_TRUE(other.s.locks.LockBusy);
  EXPECT_FALSE(other.s.locks.GaveUp);  // Esc, before the limit
  EXPECT_EQ(other.keys.Now(), 2 * 1010);
}

TEST_F(LockTest, AnEmptyLockFileIsAnUnknownOwnerTriedAgainWithoutPause) {
  t.dir.Write("TX.LOK", "");
  std::string shown;
  KeepInputOpen();
  t.keys.on_sleep = [&](int) {
    if (t.keys.Sleeps() == 20) {
      shown = t.Trimmed(25);
      t.dir.Write("TX.LOK", "JD");  // our own text appears
    }
  };
  TakeLock(t.s, "TX");
  EXPECT_FALSE(t.s.locks.LockBusy);
  EXPECT_EQ(t.keys.Sleeps(), 20);
  EXPECT_EQ(t.keys.Now(), 20 * 10);  // only the beeps
  EXPECT_EQ(shown, "Press ESC & try again...");
  EXPECT_EQ(t.Trimmed(25), "");  // cleared once the lock is taken
}

// A lock file that cannot be created for another reason than that it exists
// will never be created: the run stops with that error, and the line for
// the error output names the lock file and the cause.
TEST_F(LockTest, ALockFileThatCannotBeCreatedStopsTheRunWithItsError) {
  struct Case {
    const char* name;
    char drive;
    const char* directory;  // what the drive names; empty: the temporary folder
    int code;
    const char* line;
  } const cases[] = {
      {"an invalid drive", '\xFF', "", dos::kInvalidDrive, "korvex: \\xFF:TX.LOK: create the lock file: invalid drive"},
      {"an unmapped drive", 'Q', nullptr, dos::kInvalidDrive, "korvex: Q:TX.LOK: create the lock file: invalid drive"},
      {"a missing directory", 'F', "gone", dos::kPathNotFound, "create the lock file: path not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.s.settings.LockDrive = c.drive;
    if (c.directory == nullptr) t.dos.MapDrive(c.drive, "");
    if (c.directory != nullptr && *c.directory != '\0') t.dos.MapDrive(c.drive, t.dir.File(c.directory));
    t.keys.Type("\x1b");  // never read: the first attempt stops
    try {
      TakeLock(t.s, "TX");
      ADD_FAILURE() << "no stop";
    } catch (const RunTimeStop& stop) {
      EXPECT_EQ(stop.code, c.code);
      const std::string line = StopLine(t.dos, stop);
      EXPECT_NE(line.find(c.line), std::string::npos) << line;
      if (c.code == dos::kPathNotFound) {
        EXPECT_NE(line.find("(" + t.dir.File("gone/TX.LOK") + ")"), std::string::npos) << line;
      }
    }
    EXPECT_EQ(t.keys.Sleeps(), 0);
    EXPECT_TRUE(t.dir.Names().empty());
  }
}

// The lock directory belongs to root and the run is the second user's.
TEST_F(LockTest, ALockDirectoryThatTheUserCannotWriteStopsTheRunWithAccessDenied) {
  if (!test::RunningAsRoot()) GTEST_SKIP() << "needs root, to run the attempt as the second user nobody";
  std::filesystem::permissions(t.dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                 std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_read |
                                                 std::filesystem::perms::others_exec);
  const test::ChildEnd end = test::RunChild(
      [&] {
        try {
          TakeLock(t.s, "TX");
        } catch (const RunTimeStop& stop) {
          const std::string line = StopLine(t.dos, stop);
          const std::string wanted =
              "korvex: F:TX.LOK (" + t.dir.File("TX.LOK") + "): create the lock file: access denied";
          return line == wanted ? stop.code : 99;
        }
        return 98;
      },
      10000, true);
  EXPECT_FALSE(end.hung);
  EXPECT_EQ(end.exit_code, dos::kAccessDenied);
  EXPECT_TRUE(t.dir.Names().empty());
}

// Piped keys that end while another holds the lock: no key will ever give up
// or break it, so the run ends as at a question, saying who holds the lock.
// A free lock is taken whatever the input (AFreeLockIsTakenAtOnce... above
// runs with the input at its end).
TEST_F(LockTest, TheEndOfTheInputWhileTheLockIsHeldEndsTheRunNamingTheHolder) {
  struct Case {
    const char* content;
    const char* holder;
  } const cases[] = {{"ABC", "held by ABC"}, {"", "held by an owner that cannot be read"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    t.dir.Write("TX.LOK", c.content);
    try {
      TakeLock(t.s, "TX");
      ADD_FAILURE() << "the wait did not end";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exit_code, 255);
      EXPECT_EQ(end.line, "korvex: the input ended while waiting for the lock F:TX.LOK (" + t.dir.File("TX.LOK") +
                              "), held by " + std::string(c.holder).substr(8));
    }
    EXPECT_EQ(t.con.screen().TakeBells(), 1);  // one busy pass
    EXPECT_EQ(LockFile(), Bytes(c.content, c.content + std::string_view(c.content).size()));
  }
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

TEST(DefaultInitials, AreStablePerWorkstationAndDifferInEachPart) {
  const dos::Workstation w{"4c4c4544004430108039b4c04f4a4e32", "office-7", "jdoe"};
  const std::string a = DefaultInitials(w);
  EXPECT_EQ(a.size(), 5u);
  EXPECT_EQ(a, DefaultInitials(w));
  for (char c : a) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << c;
  // One image copied to two machines, two hosts, two users of one host, and
  // parts that only differ in where one ends and the next begins.
  const dos::Workstation others[] = {
      {"4c4c4544004430108039b4c04f4a4e33", "office-7", "jdoe"},
      {"4c4c4544004430108039b4c04f4a4e32", "office-8", "jdoe"},
      {"4c4c4544004430108039b4c04f4a4e32", "office-7", "asmith"},
      {"4c4c4544004430108039b4c04f4a4e32", "office-7j", "doe"},
      {"", "office-7", "jdoe"},
  };
  for (const dos::Workstation& o : others)
    EXPECT_NE(DefaultInitials(o), a) << o.machine << " " << o.host << " " << o.user;
}

TEST_F(LockTest, ALockBrokenAndRetakenByAnotherIsNotDeletedByTheRelease) {
  TakeLock(t.s, "TX");
  ASSERT_FALSE(t.s.locks.LockBusy);
  // Another workstation pressed Ctrl+F and took the lock.
  std::filesystem::remove(t.dir.File("TX.LOK"));
  t.dir.Write("TX.LOK", "ABC");
  ReleaseLock(t.s, "TX");
  EXPECT_EQ(LockFile(), Bytes({'A', 'B', 'C'}));
  EXPECT_TRUE(t.s.locks.LockOwner.empty());
}

// A run that ends early, by Ctrl+Break or by the end of piped keys, while it
// holds the lock: the lock goes with it unless a data file has been changed.
TEST(EarlyEnd, ReleasesTheLockUntilADataFileHasBeenChanged) {
  struct Case {
    const char* what;
    void (*work)(RecordFile& file);
    bool stays;
  };
  const Case cases[] = {
      {"nothing", [](RecordFile&) {}, false},
      {"a record read",
       [](RecordFile& f) {
         Bytes rec(3);
         ASSERT_EQ(f.Open(3), dos::kOk);
         ASSERT_EQ(f.Read(rec), dos::kOk);
         f.Close();
       },
       false},
      {"a record written",
       [](RecordFile& f) {
         Bytes rec(3);
         ASSERT_EQ(f.Open(3), dos::kOk);
         ASSERT_EQ(f.Read(rec), dos::kOk);
         ASSERT_EQ(f.Seek(0), dos::kOk);
         ASSERT_EQ(f.Write(rec), dos::kOk);
         f.Close();
       },
       true},
      {"a file created",
       [](RecordFile& f) {
         f.Bind("C:CLNT.$$$");
         ASSERT_EQ(f.Create(3), dos::kOk);
         f.Close();
       },
       true},
      {"a file renamed", [](RecordFile& f) { ASSERT_EQ(f.Rename("C:E.OLD"), dos::kOk); }, true},
      {"a file erased", [](RecordFile& f) { ASSERT_EQ(f.Erase(), dos::kOk); }, true},
  };
  for (const Case& c : cases) {
    for (const bool by_break : {true, false}) {
      test::TestSession t;
      t.s.settings.MultiUser = true;
      t.s.settings.LockDrive = 'C';
      t.s.locks.UserInitials = "JD";
      t.dir.Write("E.QDF", Bytes{1, 2, 3, 4, 5, 6});
      if (by_break) t.keys.Break(100);  // else the keys end at the first wait
      TakeLock(t.s, "TX");
      ASSERT_TRUE(t.dir.Exists("TX.LOK"));
      RecordFile file(t.dos);
      file.Bind("C:E.QDF");
      c.work(file);
      try {
        t.con.ReadKeyCode();
        ADD_FAILURE() << "no end";
      } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exit_code, 255);
        ReleaseLockOnEarlyEnd(t.s, "TX");
      }
      EXPECT_EQ(t.dir.Exists("TX.LOK"), c.stays) << c.what << (by_break ? ", Ctrl+Break" : ", end of keys");
    }
  }
}

// The job lock around the run's job.
TEST_F(LockTest, EveryJobLetterTakesTheLockAndReleasesItAfter) {
  // Modes S and N ask first; an n for each refuses, each due only after that
  // job's lock is taken, since taking it reads a key that is waiting.
  t.keys.Type("n", 1).Type("n", 2);
  for (char mode : {'S', 'N', 'C'}) {
    t.dir.Write("TX.LOK", "JD");  // ours: taken without waiting, then released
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
