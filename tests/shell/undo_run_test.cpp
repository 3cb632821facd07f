// The undo file and --undo=FILE: an undo file cut short anywhere is refused
// and writes nothing, one that is damaged is never used, whole copies are put
// back with --force, and a run killed at any file operation leaves an undo
// file that puts every file back.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "dos/undo_file.h"
#include "shell/undo_run.h"
#include "support/change_runs.h"
#include "support/child_process.h"
#include "support/entry_database_builder.h"
#include "support/schedule_fixtures.h"
#include "support/session.h"
#include "support/settings_file.h"

namespace korvex {
namespace {

using test::Bytes;
using test::EntryDatabaseBuilder;
using test::EntryDb;
using test::Files;
using test::FilesIn;
using Status = dos::UndoFileContents::Status;

// Both databases with links to erase: the run changes both entry files.
struct RepairedData {
  test::TempDir dir, keep;
  Files before, after;
  std::string undo = keep.File("repair.undo");
  Bytes undo_bytes;

  RepairedData() {
    test::SettingsFile{}.WriteTo(dir);
    for (const EntryDb db : {EntryDb::Log, EntryDb::Schedule}) {
      EntryDatabaseBuilder b(4);
      b.Primary(1, 9).Remark(2, 1, 7).InUse(1).InUse(2).RemarkRecords(1).WriteTo(dir, db);
    }
    before = FilesIn(dir);
    EXPECT_EQ(test::RunRecorded(dir, {.mode = 'S', .undo_file = undo}).code, 0);
    after = FilesIn(dir);
    undo_bytes = keep.Read("repair.undo");
  }
};

int Undo(const std::string& file, bool force, std::string& said) {
  return test::UndoAsTheProgramDoes(file, force, said);
}

// Where each piece of an undo file begins, and its end.
std::vector<std::size_t> Boundaries(const Bytes& b) {
  std::vector<std::size_t> at = {0, 8};
  for (std::size_t p = 8; p < b.size();) {
    std::uint64_t length = 0;
    for (int i = 0; i < 8; ++i) length |= std::uint64_t{b[p + 4 + static_cast<std::size_t>(i)]} << (8 * i);
    p += 12 + length + 4;
    at.push_back(p);
  }
  return at;
}

TEST(UndoFile, HoldsTheHeadACopyOfEachChangedFileAndTheClosingChecksums) {
  RepairedData d;
  dos::Dos dos;
  dos::UndoFileContents c;
  ASSERT_EQ(dos::ReadUndoFile(dos, d.undo, c), dos::kOk);
  EXPECT_EQ(c.status, Status::kComplete);
  EXPECT_TRUE(c.has_head);
  EXPECT_EQ(c.head.mode, 'S');
  EXPECT_EQ(c.head.data_directory, d.dir.path());
  ASSERT_EQ(c.files.size(), 2u);
  EXPECT_EQ(c.files[0].name, "C:M--WORK.QDF");
  EXPECT_EQ(c.files[0].path, d.dir.File("M--WORK.QDF"));
  EXPECT_EQ(c.files[1].name, "C:M--JOURN.QDF");
  for (const auto& k : c.files) {
    EXPECT_TRUE(k.existed);
    const std::string leaf = test::LeafOf(k.path);
    EXPECT_EQ(k.size, static_cast<std::int64_t>(d.before.at(leaf).size()));
    const Bytes copy(d.undo_bytes.begin() + k.offset, d.undo_bytes.begin() + k.offset + k.size);
    EXPECT_EQ(copy, d.before.at(leaf));
    dos::FileState now;
    ASSERT_EQ(dos::StateOfFile(dos, k.path, now), dos::kOk);
    EXPECT_EQ(k.left, now);  // as the run left it
  }
  // The signature, the head, the two copies and the closing checksums.
  EXPECT_EQ(Boundaries(d.undo_bytes).size(), 6u);
  EXPECT_EQ(Boundaries(d.undo_bytes).back(), d.undo_bytes.size());
}

// Cut at every boundary of its pieces and at the first, a middle and the
// last byte of each: always refused with a message that says why, nothing
// written, nothing made beside the files.
TEST(UndoFile, CutShortAnywhereIsRefusedAndWritesNothing) {
  RepairedData d;
  const std::vector<std::size_t> bounds = Boundaries(d.undo_bytes);
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const std::size_t from = bounds[i], to = bounds[i + 1];
    for (const std::size_t cut : {from, from + 1, (from + to) / 2, to - 1}) cuts.push_back(cut);
  }
  for (const std::size_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(d.undo_bytes.size()));
    d.keep.Write("cut.undo", Bytes(d.undo_bytes.begin(), d.undo_bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    std::string said;
    EXPECT_EQ(Undo(d.keep.File("cut.undo"), false, said), kUndoRefused);
    EXPECT_EQ(FilesIn(d.dir), d.after);
    EXPECT_NE(said.find("nothing was put back"), std::string::npos) << said;
    const bool at_boundary = std::find(bounds.begin(), bounds.end(), cut) != bounds.end() && cut >= 8;
    EXPECT_NE(said.find(at_boundary ? "the run never finished" : "cut short"), std::string::npos) << said;
    EXPECT_NE(said.find("--force"), std::string::npos) << said;
  }
}

// With --force, the whole copies of an undo file that is cut short are put
// back and nothing else: a file whose copy was being written when the run
// was stopped had not been changed yet.
TEST(UndoFile, ForcedTheWholeCopiesOfACutFileArePutBack) {
  const std::vector<std::size_t> bounds = Boundaries(RepairedData().undo_bytes);
  // After the head, inside the first copy, after it, inside the second,
  // after it, inside the closing checksums.
  struct Case {
    std::size_t cut;
    bool log_back, schedule_back;
  };
  const Case cases[] = {
      {bounds[2], false, false},     {bounds[2] + 40, false, false}, {bounds[3], true, false},
      {bounds[3] + 40, true, false}, {bounds[4], true, true},        {bounds[4] + 20, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("cut at " + std::to_string(c.cut));
    RepairedData d;
    d.keep.Write("cut.undo", Bytes(d.undo_bytes.begin(), d.undo_bytes.begin() + static_cast<std::ptrdiff_t>(c.cut)));
    std::string said;
    EXPECT_EQ(Undo(d.keep.File("cut.undo"), true, said), 0) << said;
    Files expected = d.after;
    if (c.log_back) expected["M--WORK.QDF"] = d.before.at("M--WORK.QDF");
    if (c.schedule_back) expected["M--JOURN.QDF"] = d.before.at("M--JOURN.QDF");
    EXPECT_EQ(FilesIn(d.dir), expected);
  }
}

// A damaged piece, bytes after the end, or a file that is no undo file is
// never used, --force or not.
TEST(UndoFile, ADamagedOrForeignFileIsNeverUsed) {
  RepairedData d;
  const std::vector<std::size_t> bounds = Boundaries(d.undo_bytes);
  struct Case {
    const char* what;
    std::function<Bytes(Bytes)> spoil;
    const char* said;
  };
  const Case cases[] = {
      {"a byte of the first copy",
       [&](Bytes b) {
         b[bounds[2] + 100] ^= 1;
         return b;
       },
       "damaged"},
      {"a byte of the head",
       [&](Bytes b) {
         b[bounds[1] + 14] ^= 1;
         return b;
       },
       "damaged"},
      {"bytes after the closing checksums",
       [](Bytes b) {
         b.push_back(0);
         return b;
       },
       "damaged"},
      {"another signature",
       [](Bytes b) {
         b[3] = 'X';
         return b;
       },
       "not a korvex undo file"},
      {"not an undo file at all",
       [](Bytes) {
         return Bytes{'{', '}', '\n'};
       },
       "not a korvex undo file"},
  };
  for (const Case& c : cases) {
    for (const bool force : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (force ? " (--force)" : ""));
      d.keep.Write("bad.undo", c.spoil(d.undo_bytes));
      std::string said;
      EXPECT_EQ(Undo(d.keep.File("bad.undo"), force, said), kUndoRefused);
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
      EXPECT_EQ(FilesIn(d.dir), d.after);
    }
  }
}

// Killed before each file operation in turn, the run leaves an undo file
// that --force turns into the files as they were; past its last operation
// the run ends as usual.
TEST(UndoFile, ARunKilledAtAnyFileOperationIsPutBackByTheForcedUndo) {
  int kills = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed before operation " + std::to_string(k));
    test::TempDir dir, keep;
    test::SettingsFile{}.WriteTo(dir);
    for (const EntryDb db : {EntryDb::Log, EntryDb::Schedule}) {
      EntryDatabaseBuilder b(4);
      b.Primary(1, 9).Remark(2, 1, 7).Primary(3, test::Link(1)).InUse(1).InUse(2).InUse(3).RemarkRecords(1);
      b.WriteTo(dir, db);
    }
    const Files before = FilesIn(dir);
    const std::string undo = keep.File("repair.undo");
    const test::ChildEnd end = test::RunInChild([&] {
      test::RunRecorded(dir, {.mode = 'S', .undo_file = undo, .before = [&](dos::Dos& d) { d.CrashAt(k); }});
    });
    if (!end.killed) {
      EXPECT_EQ(end.exit_code, 0);
      std::string said;
      EXPECT_EQ(Undo(undo, false, said), 0) << said;
      EXPECT_EQ(FilesIn(dir), before);
      break;
    }
    ++kills;
    ASSERT_EQ(end.signal, SIGKILL);
    ASSERT_TRUE(keep.Exists("repair.undo"));  // made before the job starts
    // Unless the run was killed after its closing checksums, it never
    // finished: refused without --force.
    dos::Dos dos;
    dos::UndoFileContents c;
    ASSERT_EQ(dos::ReadUndoFile(dos, undo, c), dos::kOk);
    std::string said;
    EXPECT_EQ(Undo(undo, false, said), c.status == Status::kComplete ? 0 : kUndoRefused) << said;
    EXPECT_EQ(Undo(undo, true, said), 0) << said;
    EXPECT_EQ(FilesIn(dir), before) << said;
    ASSERT_LT(k, 500);
  }
  EXPECT_GT(kills, 30);
}

// In multi-user mode the undo takes the job lock on the lock drive of the
// run, wherever it is started, and gives up with Esc while another
// workstation holds it.
TEST(UndoFile, TakesTheJobLockOfTheRunsLockDriveAsThisRunMapsIt) {
  test::TempDir dir, locks, keep, elsewhere;
  test::SettingsFile{.lock_drive = 'L', .multi_user = 1}.WriteTo(dir);
  EntryDatabaseBuilder b(3);
  b.Primary(1, 9).InUse(1).WriteTo(dir, EntryDb::Log);
  b.WriteTo(dir, EntryDb::Schedule);
  const Files before = FilesIn(dir);
  const std::string undo = keep.File("repair.undo");
  ASSERT_EQ(test::RunRecorded(
                dir, {.mode = 'S', .undo_file = undo, .before = [&](dos::Dos& d) { d.MapDrive('L', locks.path()); }})
                .code,
            0);
  const Files after = FilesIn(dir);
  ASSERT_TRUE(locks.Names().empty());  // released after the run
  dos::UndoFileContents c;
  {
    dos::Dos d;
    ASSERT_EQ(dos::ReadUndoFile(d, undo, c), dos::kOk);
  }
  EXPECT_TRUE(c.head.multi_user);
  EXPECT_EQ(c.head.lock_drive, 'L');
  EXPECT_EQ(c.head.lock_directory, locks.path());

  struct Case {
    const char* what;
    const char* holder;  // initials in TX.LOK; nullptr: no lock file
    bool put_back;
  };
  for (const Case& k : {Case{"another workstation holds it: Esc", "ABC", false},
                        Case{"this workstation's own lock file", "TEST", true}}) {
    SCOPED_TRACE(k.what);
    locks.Write("TX.LOK", k.holder);
    test::TestSession t;  // started in another directory
    // The lock drive as this run maps it (--drive L=...): the undo file's own
    // lock directory is only compared with it, never used.
    t.s.dos.MapDrive('L', locks.path());
    t.s.locks.UserInitials = "TEST";
    t.keys.Type("\x1b");
    const UndoOutcome out = PutFilesBackUnderLock(t.s, c, undo, false);
    EXPECT_EQ(out.code, k.put_back ? 0 : kUndoRefused) << out.message;
    EXPECT_EQ(FilesIn(dir), k.put_back ? before : after);
    EXPECT_EQ(locks.Exists("TX.LOK"), !k.put_back);  // taken, then released
    if (!k.put_back) {
      EXPECT_EQ(t.Trimmed(25), "Waiting on ABC -- press ESC to abort");
    }
  }
}

}  // namespace
}  // namespace korvex
