#include "common/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/run_time_stop.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using test::Bytes;

struct RecordFileTest : ::testing::Test {
  test::TempDir dir;
  dos::Dos dos{dir.path()};
};

TEST_F(RecordFileTest, OpenNeverCreates) {
  RecordFile f(dos);
  f.Bind("C:NOFILE.DAT");
  EXPECT_EQ(f.Open(10), dos::kFileNotFound);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(dir.Exists("NOFILE.DAT"));
}

TEST_F(RecordFileTest, RecordsAreReadExactlyWhenWhollyInTheFile) {
  // Two whole records of 4 bytes and a partial third.
  dir.Write("DATA.QDF", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  RecordFile f(dos);
  f.Bind("C:data.qdf");
  ASSERT_EQ(f.Open(4), dos::kOk);
  std::int64_t n = -1;
  ASSERT_EQ(f.Size(n), dos::kOk);
  EXPECT_EQ(n, 2);
  Bytes rec(4);
  ASSERT_EQ(f.Seek(1), dos::kOk);
  ASSERT_EQ(f.Read(rec), dos::kOk);
  EXPECT_EQ(rec, (Bytes{5, 6, 7, 8}));
  EXPECT_EQ(f.Read(rec), dos::kDiskReadError);  // the partial record
  ASSERT_EQ(f.Seek(7), dos::kOk);
  EXPECT_EQ(f.Read(rec), dos::kDiskReadError);
  ASSERT_EQ(f.Seek(0), dos::kOk);
  ASSERT_EQ(f.Read(rec), dos::kOk);
  EXPECT_EQ(rec, (Bytes{1, 2, 3, 4}));
}

TEST_F(RecordFileTest, AShortReadLeavesTheBytesItFoundAndFails) {
  dir.Write("S.QDI", Bytes{1, 2, 3});
  RecordFile f(dos);
  f.Bind("C:S.QDI");
  ASSERT_EQ(f.Open(6), dos::kOk);
  Bytes rec(6, 0);
  EXPECT_EQ(f.Read(rec), dos::kDiskReadError);
  EXPECT_EQ(rec, (Bytes{1, 2, 3, 0, 0, 0}));
}

TEST_F(RecordFileTest, ReadModifyWriteChangesOnlyThatRecord) {
  dir.Write("E.QDF", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9});
  RecordFile f(dos);
  f.Bind("C:E.QDF");
  ASSERT_EQ(f.Open(3), dos::kOk);
  Bytes rec(3);
  ASSERT_EQ(f.Seek(1), dos::kOk);
  ASSERT_EQ(f.Read(rec), dos::kOk);
  rec[1] = 0;
  ASSERT_EQ(f.Seek(1), dos::kOk);
  ASSERT_EQ(f.Write(rec), dos::kOk);
  ASSERT_EQ(f.Close(), dos::kOk);
  EXPECT_EQ(dir.Read("E.QDF"), (Bytes{1, 2, 3, 4, 0, 6, 7, 8, 9}));
}

TEST_F(RecordFileTest, CreateReplacesAndWritesAppend) {
  dir.Write("T.$$$", Bytes(100, 9));
  RecordFile f(dos);
  f.Bind("C:T.$$$");
  ASSERT_EQ(f.Create(2), dos::kOk);
  ASSERT_EQ(f.Write(Bytes{1, 2}), dos::kOk);
  ASSERT_EQ(f.Write(Bytes{3, 4}), dos::kOk);
  std::int64_t n = 0;
  ASSERT_EQ(f.Size(n), dos::kOk);
  EXPECT_EQ(n, 2);
  f.Close();
  EXPECT_EQ(dir.Read("T.$$$"), (Bytes{1, 2, 3, 4}));
}

TEST_F(RecordFileTest, OperationsOnAClosedFileAreFileNotOpen) {
  RecordFile f(dos);
  f.Bind("C:X.DAT");
  Bytes rec(2);
  std::int64_t n = 0;
  EXPECT_EQ(f.Seek(0), dos::kFileNotOpen);
  EXPECT_EQ(f.Read(rec), dos::kFileNotOpen);
  EXPECT_EQ(f.Write(rec), dos::kFileNotOpen);
  EXPECT_EQ(f.Size(n), dos::kFileNotOpen);
  EXPECT_EQ(f.Flush(), dos::kFileNotOpen);
  EXPECT_EQ(f.Close(), dos::kFileNotOpen);
}

TEST_F(RecordFileTest, EraseAndRename) {
  dir.Write("OLD.QDF", "abcd");
  RecordFile f(dos);
  f.Bind("C:OLD.QDF");
  ASSERT_EQ(f.Rename("C:NEW.QDF"), dos::kOk);
  EXPECT_TRUE(dir.Exists("NEW.QDF"));
  EXPECT_FALSE(dir.Exists("OLD.QDF"));
  EXPECT_EQ(f.Name().view(), "C:NEW.QDF");
  ASSERT_EQ(f.Erase(), dos::kOk);
  EXPECT_FALSE(dir.Exists("NEW.QDF"));
  EXPECT_EQ(f.Erase(), dos::kFileNotFound);
}

// /dev/full fails every write with ENOSPC: a full disk writes fewer bytes
// without an error, as DOS does, which a record file reports as error 101.
// A device is no data file to the program (it opens regular files only), so
// the handle is opened here.
TEST_F(RecordFileTest, AFullDiskIsAWriteError) {
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::size_t put = 1;
  EXPECT_EQ(dos.WriteAt(fd, 0, Bytes(8, 1), put), dos::kOk);
  EXPECT_EQ(put, 0u);
  close(fd);
  dos.MapDrive('X', "/dev");
  RecordFile f(dos);
  f.Bind("X:FULL");
  EXPECT_EQ(f.Create(8), dos::kAccessDenied);
  // The same on a data file, through the seam of a disk that fills.
  f.Bind("C:FULL.QDF");
  ASSERT_EQ(f.Create(8), dos::kOk);
  ASSERT_EQ(f.Write(Bytes(8, 1)), dos::kOk);
  dos.FillDiskAt(1);
  EXPECT_EQ(f.Write(Bytes(8, 2)), dos::kDiskWriteError);
  EXPECT_EQ(f.Write(Bytes(8, 3)), dos::kDiskWriteError);
  f.Close();
  EXPECT_EQ(dir.Read("FULL.QDF"), Bytes(8, 1));
}

TEST_F(RecordFileTest, AnInjectedFaultFailsThatOperationOnly) {
  dir.Write("F.QDF", Bytes(8, 1));
  RecordFile f(dos);
  f.Bind("C:F.QDF");
  ASSERT_EQ(f.Open(4), dos::kOk);
  Bytes rec(4);
  dos.InjectFault(2, dos::kAccessDenied);  // the second operation from here
  EXPECT_EQ(f.Read(rec), dos::kOk);
  EXPECT_EQ(f.Read(rec), dos::kAccessDenied);
  ASSERT_EQ(f.Seek(1), dos::kOk);
  EXPECT_EQ(f.Read(rec), dos::kOk);
}

// The count is asked of the system once; after that the file's own writes
// keep it, so asking again makes no file operation (the armed fault stays
// unmet). A failed query is asked again next time.
TEST_F(RecordFileTest, TheRecordCountIsAskedOnceAndFollowsTheFilesOwnWrites) {
  dir.Write("N.QDF", Bytes(10, 1));  // two records of 4 and a torn third
  RecordFile f(dos);
  f.Bind("C:N.QDF");
  ASSERT_EQ(f.Open(4), dos::kOk);
  std::int64_t n = -1;
  dos.InjectFault(1, dos::kAccessDenied);
  EXPECT_EQ(f.Size(n), dos::kAccessDenied);
  EXPECT_EQ(f.Size(n), dos::kOk);
  EXPECT_EQ(n, 2);
  dos.InjectFault(2, dos::kAccessDenied);  // only the write below reaches the system
  ASSERT_EQ(f.Seek(2), dos::kOk);
  ASSERT_EQ(f.Write(Bytes(4, 7)), dos::kOk);  // over the torn record
  ASSERT_EQ(f.Size(n), dos::kOk);
  EXPECT_EQ(n, 3);
  ASSERT_EQ(f.Seek(5), dos::kOk);
  ASSERT_EQ(f.Write(Bytes(4, 8)), dos::kAccessDenied);  // unknown again after a failed write
  ASSERT_EQ(f.Write(Bytes(4, 8)), dos::kOk);
  ASSERT_EQ(f.Seek(1), dos::kOk);
  ASSERT_EQ(f.Write(Bytes(4, 9)), dos::kOk);
  ASSERT_EQ(f.Size(n), dos::kOk);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(dir.Read("N.QDF").size(), 24u);
  // Reopened, the count is asked anew.
  dir.Write("N.QDF", Bytes(4, 1));
  ASSERT_EQ(f.Open(4), dos::kOk);
  ASSERT_EQ(f.Size(n), dos::kOk);
  EXPECT_EQ(n, 1);
}

TEST(RunTimeStop, CheckStopsWithTheErrorAndThePlace) {
  EXPECT_NO_THROW(Check(0));
  try {
    Check(100);
    FAIL() << "no stop";
  } catch (const RunTimeStop& stop) {
    EXPECT_EQ(stop.code, 100);
    EXPECT_EQ(stop.Message().rfind("Runtime error 100 at ", 0), 0u) << stop.Message();
    EXPECT_NE(stop.Place().find("record_file_test.cpp:"), std::string::npos) << stop.Place();
    EXPECT_EQ(stop.Message().back(), '.');
  }
}

}  // namespace
}  // namespace korvex
