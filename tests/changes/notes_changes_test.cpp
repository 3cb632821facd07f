// Mode N with a record of changes: a dry run of every fixture changes no
// file and reports exactly what the real run then changes, each erasure
// named by its slot; the undo file puts the note file back.
#include <gtest/gtest.h>

#include <string>

#include "shell/undo_run.h"
#include "support/change_runs.h"
#include "support/note_fixtures.h"
#include "support/settings_file.h"

namespace korvex {
namespace {

using test::Files;
using test::FilesIn;
using test::Json;
using test::NoteMonthFiles;
using test::RunRecorded;

// The month of the run is the current one, MAR 91: Enter takes it.
const test::RunSetup kRun{.mode = 'N', .keys = "YY\r"};

void Fill(const test::TempDir& dir, const NoteMonthFiles& month) {
  test::SettingsFile{.multi_user = 1}.WriteTo(dir);
  month.WriteTo(dir, "MAR91");
  month.WriteTo(dir, "APR91");  // another month, never touched
}

TEST(NoteChanges, ADryRunChangesNoFileAndReportsExactlyWhatTheRealRunThenChanges) {
  for (const test::PassCase& c : test::kPassCases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    Fill(dir, c.build());
    dir.Write("TX.LOK", "ABC");  // held elsewhere: only a run without the lock goes on
    const Files before = FilesIn(dir);
    test::RunSetup dry_run = kRun;
    dry_run.dry_run = true;
    const test::ChangeRun dry = RunRecorded(dir, dry_run);
    EXPECT_EQ(dry.code, 0);
    ASSERT_EQ(FilesIn(dir), before);

    std::filesystem::remove(dir.File("TX.LOK"));
    const Files unlocked = FilesIn(dir);
    const test::ChangeRun real = RunRecorded(dir, kRun);
    EXPECT_EQ(real.code, 0);
    EXPECT_EQ(dry.json["changes"], real.json["changes"]);
    EXPECT_EQ(dry.json["files"], real.json["files"]);
    EXPECT_EQ(test::Applied(unlocked, real), FilesIn(dir));
    EXPECT_TRUE(test::OldBytesAsTheyWere(unlocked, real));
    EXPECT_EQ(real.json["changes"].size(), c.erased.size());
    EXPECT_EQ(real.json["files"].size(), c.erased.empty() ? 0u : 1u);
  }
}

TEST(NoteChanges, EachErasureIsNamedByItsSlot) {
  test::TempDir dir;
  Fill(dir, NoteMonthFiles(3, 4).Note(1, {1, 9}).Note(2, {4, 3, 2, 1, -7}));
  const test::ChangeRun run = RunRecorded(dir, kRun);
  const Json& changes = run.json["changes"];
  ASSERT_EQ(changes.size(), 2u) << run.report;
  EXPECT_EQ(changes[0]["file"].text, "C:MAR91NOT.QDF");
  EXPECT_EQ(changes[0]["record"].number, 1);
  EXPECT_EQ(changes[0]["field"].text, "PortionLinks[2]");
  EXPECT_EQ(changes[0]["old"].number, 9);
  EXPECT_EQ(changes[0]["new"].number, 0);
  EXPECT_EQ(changes[1]["record"].number, 2);
  EXPECT_EQ(changes[1]["field"].text, "PortionLinks[5]");
  EXPECT_EQ(changes[1]["old"].number, -7);
  EXPECT_EQ(run.json["mode"].text, "N");
}

TEST(NoteUndo, PutsTheNoteFileBackAndRefusesAfterALaterChangeUntilForced) {
  test::TempDir dir, keep;
  Fill(dir, NoteMonthFiles(4, 2).Note(1, {1, 3}).Note(3, {2, 5, 6}));
  const Files before = FilesIn(dir);
  const std::string undo = keep.File("notes.undo");
  test::RunSetup run = kRun;
  run.undo_file = undo;
  ASSERT_EQ(RunRecorded(dir, run).code, 0);
  const Files after = FilesIn(dir);
  ASSERT_NE(after, before);
  dos::Dos dos(dir.path());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunUndo(dos, "TEST", undo, false), 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("put back 1 file from"), std::string::npos) << said;
  EXPECT_NE(said.find("C:MAR91NOT.QDF"), std::string::npos) << said;
  EXPECT_EQ(FilesIn(dir), before);

  // Again: the run once more, then the note file changed by someone else.
  std::filesystem::remove(undo);
  ASSERT_EQ(RunRecorded(dir, run).code, 0);
  test::Bytes later = after.at("MAR91NOT.QDF");
  later[5] ^= 0x55;
  dir.Write("MAR91NOT.QDF", later);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunUndo(dos, "TEST", undo, false), kUndoRefused);
  ::testing::internal::GetCapturedStderr();
  Files expected = after;
  expected["MAR91NOT.QDF"] = later;
  EXPECT_EQ(FilesIn(dir), expected);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunUndo(dos, "TEST", undo, true), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(FilesIn(dir), before);
}

}  // namespace
}  // namespace korvex
