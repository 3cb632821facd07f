/*
 * Runs the DOS file layer against real files in a temporary directory that stands for drive C:.
 * Tests make or change files on one side, through Dos or directly through TempDir and
 * std::filesystem, and check the result on the other, so names, contents and links are seen as the
 * host has them. Calls report failure as a DOS error number, not by an exception. Faults, read
 * errors and crashes are armed on the Dos object beforehand and count the operations that follow,
 * so adding or reordering calls in those tests changes which one is hit.
 */
#include "dos/dos.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace korvex::dos {
namespace {

// dir must stay declared before dos: members are built in order and destroyed in reverse, so the
// directory exists before dos gets its path and outlives it. GoogleTest makes a new fixture for
// each test, so drive mappings and armed faults do not carry over.
struct DosTest : ::testing::Test {
  test::TempDir dir;
  Dos dos{dir.path()};
};

// The resolved path carries the name as it stands on disk, not as it was asked for; on a
// case-sensitive host the requested spelling would open nothing.
TEST_F(DosTest, ExistingNamesAreFoundWhateverTheirCase) {
  dir.Write("m--journ.qdf", "x");
  const auto r = dos.Resolve("C:M--JOURN.QDF");
  EXPECT_EQ(r.error, kOk);
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(r.path, dir.File("m--journ.qdf"));
  int h = -1;
  ASSERT_EQ(dos.OpenExisting("c:M--Journ.QDF", true, h), kOk);
  EXPECT_EQ(dos.Close(h), kOk);
}

// With no file of that name in any case, the new one is stored in upper case even when asked for
// in lower case.
TEST_F(DosTest, NewFilesGetUpperCaseNames) {
  int h = -1;
  ASSERT_EQ(dos.Create("C:clnt.$$$", h), kOk);
  dos.Close(h);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"CLNT.$$$"});
}

TEST_F(DosTest, DriveLettersMapToDirectories) {
  test::TempDir other;
  other.Write("TX.LOK", "ABC");
  // The letter may be given in either case: mapping f serves F:. Anything but a letter is refused.
  ASSERT_TRUE(dos.MapDrive('f', other.path()));
  EXPECT_TRUE(dos.Resolve("F:TX.LOK").exists);
  EXPECT_FALSE(dos.Resolve("C:TX.LOK").exists);
  EXPECT_FALSE(dos.Resolve("TX.LOK").exists);  // no drive: the current directory
  EXPECT_FALSE(dos.MapDrive('1', other.path()));
}

TEST_F(DosTest, BadDrivesAndMissingDirectories) {
  struct Case {
    const char* name;
    IoResult error;
  } cases[] = {
      {"1:FILE.DAT", kInvalidDrive},        {"\x01:FILE.DAT", kInvalidDrive},
      {"Q:FILE.DAT", kInvalidDrive},  // unmapped below
      {"C:NODIR\\FILE.DAT", kPathNotFound}, {"C:FILE.DAT", kOk},
  };
  // An empty directory unmaps the drive. Resolve then reports an invalid drive, whereas for
  // C:FILE.DAT it gives kOk although there is no such file: a missing file is an error only on
  // opening, a missing directory already on resolving.
  dos.MapDrive('Q', "");
  for (const Case& c : cases) EXPECT_EQ(dos.Resolve(c.name).error, c.error) << c.name;
  int h = -1;
  EXPECT_EQ(dos.OpenExisting("1:X", true, h), kInvalidDrive);
  EXPECT_EQ(dos.OpenExisting("C:NODIR\\X", true, h), kPathNotFound);
  EXPECT_EQ(dos.OpenExisting("C:X", true, h), kFileNotFound);
}

// Directory names are matched without regard to case as file names are, and both the backslash and
// the slash separate them, with or without one after the drive.
TEST_F(DosTest, SubdirectoriesAreFoundCaseInsensitively) {
  std::filesystem::create_directory(dir.File("macros"));
  dir.Write("macros/start.mac", "x");
  EXPECT_TRUE(dos.Resolve("C:\\MACROS\\START.MAC").exists);
  EXPECT_EQ(dos.Resolve("C:MACROS/START.MAC").path, dir.File("macros/start.mac"));
}

TEST_F(DosTest, CreateNewIsExclusive) {
  int h = -1;
  ASSERT_EQ(dos.CreateNew("C:TX.LOK", h), kOk);
  dos.Close(h);
  // The lower-case name meets the file just made as TX.LOK, so a lock cannot be taken twice by
  // spelling it differently. On failure h is set to -1 and no longer holds the old descriptor
  // number.
  EXPECT_EQ(dos.CreateNew("C:tx.lok", h), kFileExists);
  EXPECT_EQ(h, -1);
}

TEST_F(DosTest, DeleteAndRename) {
  dir.Write("A.DAT", "a");
  dir.Write("B.DAT", "b");
  EXPECT_EQ(dos.Rename("C:A.DAT", "C:B.DAT"), kAccessDenied);  // never over an existing file
  EXPECT_EQ(dos.Rename("C:A.DAT", "C:C.DAT"), kOk);
  EXPECT_EQ(dos.Rename("C:NONE.DAT", "C:D.DAT"), kFileNotFound);
  EXPECT_EQ(dos.Delete("C:c.dat"), kOk);
  EXPECT_EQ(dos.Delete("C:C.DAT"), kFileNotFound);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"B.DAT"});
}

// Several errno values may share one DOS error: EACCES and EROFS both become 5.
TEST_F(DosTest, ErrnoValuesBecomeDosErrors) {
  struct Case {
    int err;
    IoResult dos;
  } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4},  {EACCES, 5},   {EROFS, 5},
               {EBADF, 6},  {EXDEV, 17},  {EEXIST, 80}, {ENOSPC, 101}, {EIO, 31}};
  for (const Case& c : cases) EXPECT_EQ(FromErrno(c.err), c.dos) << c.err;
}

TEST_F(DosTest, InjectedFaultFailsTheKthOperation) {
  dir.Write("A.DAT", "abcd");
  // Counting starts here: the open is operation 1, the first read 2, and the second read 3, which
  // fails with 29. The fault is then used up, so the read after it works.
  dos.InjectFault(3, 29);
  int h = -1;
  ASSERT_EQ(dos.OpenExisting("C:A.DAT", false, h), kOk);
  std::uint8_t buf[2];
  std::size_t got = 0;
  EXPECT_EQ(dos.ReadAt(h, 0, buf, got), kOk);
  EXPECT_EQ(dos.ReadAt(h, 0, buf, got), 29);
  EXPECT_EQ(dos.ReadAt(h, 2, buf, got), kOk);
  EXPECT_EQ(got, 2u);
  dos.Close(h);
}

// A read that meets EIO from the system is made again, twice at most; an
// injected fault still fails the operation it meets, once and whole.
TEST_F(DosTest, AReadThatFailsWithEioIsTriedTwiceMore) {
  dir.Write("A.DAT", "abcd");
  int h = -1;
  ASSERT_EQ(dos.OpenExisting("C:A.DAT", false, h), kOk);
  struct Case {
    int failures;
    IoResult result;
    std::size_t got;
  } const cases[] = {{1, kOk, 4}, {2, kOk, 4}, {3, kGeneralFailure, 0}, {5, kGeneralFailure, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failures);
    std::uint8_t buf[4] = {};
    std::size_t got = 0;
    // The errors start at the second read from here and last for the given number of tries. A read
    // has three tries in all: 2 failures still leave one that returns 4 bytes, 3 use them up. With
    // 5, the two left over are dropped and do not reach the next read.
    dos.InjectReadErrors(2, c.failures);
    EXPECT_EQ(dos.ReadAt(h, 0, buf, got), kOk);  // the first read is not met
    EXPECT_EQ(dos.ReadAt(h, 0, buf, got), c.result);
    EXPECT_FALSE(dos.ReadErrorsArmed());
    EXPECT_EQ(got, c.got);
    // The next read meets no error.
    EXPECT_EQ(dos.ReadAt(h, 0, buf, got), kOk);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buf[3], 'd');
  }
  // A short read is an end of file: no error and no retry.
  std::uint8_t wide[8] = {};
  std::size_t got = 0;
  EXPECT_EQ(dos.ReadAt(h, 2, wide, got), kOk);
  EXPECT_EQ(got, 2u);
  // An injected fault fails the read itself, not one of its tries.
  dos.InjectFault(1, kGeneralFailure);
  // If the injected fault were met by a single try, the retry would hide it and this read would
  // succeed.
  EXPECT_EQ(dos.ReadAt(h, 0, wide, got), kGeneralFailure);
  EXPECT_EQ(dos.ReadAt(h, 0, wide, got), kOk);
  dos.Close(h);
}

// Writes text into a new temporary file beside file and renames it over file.
IoResult ReplaceWith(Dos& dos, std::string_view file, std::string_view text) {
  int h = -1;
  // The temporary file is made in the directory where the target really lies, so that the later
  // rename stays within one directory even when the target is a link to elsewhere.
  if (const IoResult r = dos.CreateBeside(file, "C:CLNT.$$$", h); r != kOk) return r;
  std::size_t put = 0;
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (const IoResult r = dos.WriteAt(h, 0, bytes, put); r != kOk) return r;
  // The contents are flushed before the rename; otherwise a crash could leave the final name on a
  // file whose data never reached the disk. The directory is flushed last, so that the rename
  // itself lasts.
  dos.Flush(h);
  dos.Close(h);
  if (const IoResult r = dos.ReplaceByRename("C:CLNT.$$$", file); r != kOk) return r;
  return dos.FlushDirectory(file);
}

TEST_F(DosTest, AReplacementTakesTheFilesOwnNameWhateverItsCase) {
  dir.Write("m--prjct.qdf", "old content");
  // This leftover is longer than the new text and spelled in lower case: it must be reused and
  // emptied, or its tail would show up after "new".
  dir.Write("clnt.$$$", "left by an interrupted run, and longer");
  ASSERT_EQ(ReplaceWith(dos, "C:M--PRJCT.QDF", "new"), kOk);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"m--prjct.qdf"});
  EXPECT_EQ(dir.Read("m--prjct.qdf"), test::Bytes({'n', 'e', 'w'}));
  // Without an old file the temporary file takes the upper-case name.
  ASSERT_EQ(ReplaceWith(dos, "C:M--PRJCT.QDI", "idx"), kOk);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"M--PRJCT.QDI", "m--prjct.qdf"}));
}

TEST_F(DosTest, AReplacedSymbolicLinkStillPointsToTheReplacedFile) {
  namespace fs = std::filesystem;
  fs::create_directories(dir.File("data"));
  fs::create_directories(dir.File("store/deep"));
  dir.Write("store/deep/clients.dat", "old");
  // A relative link to a link to the file: the replacement goes to the end.
  fs::create_symlink("deep/clients.dat", dir.File("store/hop"));
  // Each link is read from its own directory: data/M--PRJCT.QDF leads to store/hop, and that to
  // store/deep/clients.dat. A plain rename over the first name would replace the link and leave
  // clients.dat old.
  fs::create_symlink("../store/hop", dir.File("data/M--PRJCT.QDF"));
  dos.MapDrive('C', dir.File("data"));
  ASSERT_EQ(ReplaceWith(dos, "C:M--PRJCT.QDF", "new"), kOk);
  EXPECT_TRUE(fs::is_symlink(dir.File("data/M--PRJCT.QDF")));
  EXPECT_TRUE(fs::is_symlink(dir.File("store/hop")));
  EXPECT_EQ(dir.Read("data/M--PRJCT.QDF"), test::Bytes({'n', 'e', 'w'}));
  EXPECT_EQ(dir.Read("store/deep/clients.dat"), test::Bytes({'n', 'e', 'w'}));
  EXPECT_FALSE(dir.Exists("data/CLNT.$$$"));
  EXPECT_FALSE(dir.Exists("store/deep/CLNT.$$$"));
  // A link that leads nowhere has no place for a replacement.
  fs::create_symlink("nowhere.dat", dir.File("data/M--PRJCT.QDI"));
  int h = -1;
  EXPECT_EQ(dos.CreateBeside("C:M--PRJCT.QDI", "C:CLNT.$$$", h), kFileNotFound);
}

// A failed replacement must leave the old file whole, since it is then the only copy.
TEST_F(DosTest, ReplacingFailsWithoutATemporaryFileAndOnABadDrive) {
  dir.Write("M--PRJCT.QDF", "old");
  EXPECT_EQ(dos.ReplaceByRename("C:CLNT.$$$", "C:M--PRJCT.QDF"), kFileNotFound);
  EXPECT_EQ(dir.Read("M--PRJCT.QDF"), test::Bytes({'o', 'l', 'd'}));
  dos.MapDrive('Q', "");
  int h = -1;
  EXPECT_EQ(dos.CreateBeside("Q:M--PRJCT.QDF", "Q:CLNT.$$$", h), kInvalidDrive);
  EXPECT_EQ(dos.FlushDirectory("Q:M--PRJCT.QDF"), kInvalidDrive);
  EXPECT_EQ(dos.FlushDirectory("C:M--PRJCT.QDF"), kOk);
}

// Each fault is set to meet the very next operation, which must fail before it changes anything:
// CLNT.$$$ is not emptied, the target keeps its old text, and no fault is left armed.
TEST_F(DosTest, TheReplacementsOperationsAreInsideTheFaultSeam) {
  dir.Write("M--PRJCT.QDF", "old");
  dir.Write("CLNT.$$$", "new");
  int h = -1;
  dos.InjectFault(1, 29);
  EXPECT_EQ(dos.CreateBeside("C:M--PRJCT.QDF", "C:CLNT.$$$", h), 29);
  dos.InjectFault(1, 29);
  EXPECT_EQ(dos.ReplaceByRename("C:CLNT.$$$", "C:M--PRJCT.QDF"), 29);
  dos.InjectFault(1, 29);
  EXPECT_EQ(dos.FlushDirectory("C:M--PRJCT.QDF"), 29);
  EXPECT_FALSE(dos.FaultArmed());
  EXPECT_EQ(dir.Read("M--PRJCT.QDF"), test::Bytes({'o', 'l', 'd'}));
  EXPECT_EQ(dir.Read("CLNT.$$$"), test::Bytes({'n', 'e', 'w'}));
}

TEST_F(DosTest, ACrashAtTheKthOperationKillsTheProcessJustBeforeIt) {
  // The crash is a real SIGKILL, so it has to happen in a child process. The directory is shared,
  // which lets the parent see what the child had done by then: operation 1 made FIRST.DAT, and the
  // kill came before operation 2.
  const test::ChildEnd end = test::RunInChild([&] {
    dos.CrashAt(2);
    int h = -1;
    dos.Create("C:FIRST.DAT", h);   // made
    dos.Create("C:SECOND.DAT", h);  // never made
  });
  EXPECT_TRUE(end.killed);
  EXPECT_EQ(end.signal, SIGKILL);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"FIRST.DAT"});
  // Beyond the operations made, the child ends as usual.
  EXPECT_EQ(test::RunInChild([&] { dos.CrashAt(3); }).exit_code, 0);
}

TEST_F(DosTest, TodayAndFreeSpaceCanBeSetAndAreRealOtherwise) {
  const Date real = dos.Today();
  EXPECT_GE(real.year, 2024);
  dos.SetToday(Date{1991, 1, 5});
  EXPECT_EQ(dos.Today().year, 1991);
  ASSERT_TRUE(dos.FreeSpace().has_value());
  EXPECT_GT(*dos.FreeSpace(), 0u);
  // The set figure replaces the real one for mapped drives only; an unmapped letter or a character
  // that is no letter still has no value.
  dos.SetFreeSpace(800);
  EXPECT_EQ(dos.FreeSpace('C'), 800u);
  dos.MapDrive('Z', "");
  EXPECT_FALSE(dos.FreeSpace('Z').has_value());
  EXPECT_FALSE(dos.FreeSpace('#').has_value());
}

TEST_F(DosTest, TheWorkstationIsStable) {
  const Workstation w = dos.ThisWorkstation();
  EXPECT_FALSE(w.host.empty());
  EXPECT_FALSE(w.user.empty());
  // A second Dos object, not built on the test's directory, must give the same identity, so it
  // cannot depend on the object or its drives.
  const Workstation again = Dos().ThisWorkstation();
  EXPECT_EQ(w.machine, again.machine);
  EXPECT_EQ(w.host, again.host);
  EXPECT_EQ(w.user, again.user);
}

// The lock belongs to the open file: another open file of the same file is
// refused, also in the same process, and closing some other descriptor of
// the file does not drop it (as it would a classic fcntl lock).
TEST_F(DosTest, AnOpenFileLockLastsUntilItsOwnDescriptorCloses) {
  dir.Write("TX.LOK", "JD");
  int first = -1, second = -1, third = -1;
  ASSERT_EQ(dos.OpenExisting("C:TX.LOK", true, first), kOk);
  ASSERT_EQ(dos.OpenExisting("C:TX.LOK", true, second), kOk);
  EXPECT_EQ(dos.LockOpenFile(first), kOk);
  EXPECT_EQ(dos.LockOpenFile(second), kAccessDenied);
  ASSERT_EQ(dos.OpenExisting("C:TX.LOK", false, third), kOk);
  dos.Close(third);
  EXPECT_EQ(dos.LockOpenFile(second), kAccessDenied);
  // Closing the descriptor that took the lock is what frees it, so the same request by second now
  // succeeds.
  dos.Close(first);
  EXPECT_EQ(dos.LockOpenFile(second), kOk);
  dos.Close(second);
  EXPECT_EQ(dos.LockOpenFile(-1), kInvalidHandle);
}

// The name is looked up afresh at each call and compared with the file behind the descriptor.
// After the rename, h still refers to the old file though the name exists, so the answer is false;
// a missing name also gives false.
TEST_F(DosTest, SameFileFollowsTheNameNotTheOpenFile) {
  dir.Write("TX.LOK", "JD");
  int h = -1;
  ASSERT_EQ(dos.OpenExisting("C:TX.LOK", true, h), kOk);
  EXPECT_TRUE(dos.SameFile("C:tx.lok", h));
  EXPECT_FALSE(dos.SameFile("C:OTHER.LOK", h));
  dir.Write("NEW.LOK", "AB");
  std::filesystem::rename(dir.File("NEW.LOK"), dir.File("TX.LOK"));  // replaced under the open file
  EXPECT_FALSE(dos.SameFile("C:TX.LOK", h));
  std::filesystem::remove(dir.File("TX.LOK"));
  EXPECT_FALSE(dos.SameFile("C:TX.LOK", h));
  dos.Close(h);
}

TEST_F(DosTest, AHeldLockFileIsDeletedOnlyWhileItsNameStillRefersToIt) {
  int h = -1;
  ASSERT_EQ(dos.CreateNew("C:TX.LOK", h), kOk);
  ASSERT_EQ(dos.LockOpenFile(h), kOk);
  dos.HoldLockFile("C:TX.LOK", h);
  EXPECT_TRUE(dos.HoldsLockFile("C:TX.LOK"));
  EXPECT_FALSE(dos.HoldsLockFile("C:XX.LOK"));
  EXPECT_EQ(dos.ReleaseLockFile(), kOk);
  EXPECT_FALSE(dir.Exists("TX.LOK"));
  EXPECT_FALSE(dos.HoldsLockFile("C:TX.LOK"));
  // Nothing is held after the first release, so a second one reports an invalid handle and deletes
  // nothing.
  EXPECT_EQ(dos.ReleaseLockFile(), kInvalidHandle);
  // Deleted and made anew by someone else meanwhile: that file stays.
  ASSERT_EQ(dos.CreateNew("C:TX.LOK", h), kOk);
  dos.HoldLockFile("C:TX.LOK", h);
  std::filesystem::remove(dir.File("TX.LOK"));
  dir.Write("TX.LOK", "ABC");
  // Deleting by name alone would remove the lock file someone else has made since. The release
  // finds that the name no longer refers to the held file and leaves it.
  EXPECT_EQ(dos.ReleaseLockFile(), kFileNotFound);
  EXPECT_EQ(dir.Read("TX.LOK"), test::Bytes({'A', 'B', 'C'}));
}

// A path is given even when the file or its directory does not exist: a missing file gets its
// upper-case name. Only a drive without a directory gives an empty string.
TEST_F(DosTest, HostPathsAreAbsolute) {
  dir.Write("m--work.qdf", "x");
  EXPECT_EQ(dos.HostPath("C:M--WORK.QDF"), dir.File("m--work.qdf"));
  EXPECT_EQ(dos.HostPath("C:NEW.QDF"), dir.File("NEW.QDF"));
  EXPECT_EQ(dos.HostPath("C:NODIR\\X.QDF"), dir.File("NODIR/X.QDF"));
  dos.MapDrive('Q', "");
  EXPECT_EQ(dos.HostPath("Q:X.QDF"), "");
  // A relative directory is made absolute from the current directory.
  Dos here;
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(here.HostPath("Q-D-RATE.DAT"), cwd + "/Q-D-RATE.DAT");
}

}  // namespace
}  // namespace korvex::dos
