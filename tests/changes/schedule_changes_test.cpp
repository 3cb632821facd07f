// Mode S with a record of changes: a dry run changes no file and reports
// exactly what the real run then changes; the report of a run that stops
// lists what was written before the stop; the undo file puts every file
// back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/undo_run.h"
#include "support/change_runs.h"
#include "support/entry_database_builder.h"
#include "support/schedule_fixtures.h"
#include "support/settings_file.h"

namespace korvex {
namespace {

using test::Bytes;
using test::EntryDatabaseBuilder;
using test::EntryDb;
using test::Files;
using test::FilesIn;
using test::Json;
using test::RunRecorded;

// A data directory in multi-user mode with case's database as db and a good
// other one.
void Fill(const test::TempDir& dir, const test::FixtureCase& c, EntryDb db) {
  test::SettingsFile{.multi_user = 1}.WriteTo(dir);
  c.before.WriteTo(dir, db);
  test::GoodDatabase().WriteTo(dir, db == EntryDb::Log ? EntryDb::Schedule : EntryDb::Log);
}

TEST(ScheduleChanges, ADryRunChangesNoFileAndReportsExactlyWhatTheRealRunThenChanges) {
  for (const test::FixtureCase& c : test::FixtureCases()) {
    for (const EntryDb db : {EntryDb::Log, EntryDb::Schedule}) {
      SCOPED_TRACE(std::string(c.name) + (db == EntryDb::Log ? " (Log)" : " (Schedule)"));
      test::TempDir dir;
      Fill(dir, c, db);
      // Another workstation holds the lock: a run that took it would wait.
      dir.Write("TX.LOK", "ABC");
      const Files before = FilesIn(dir);
      const test::ChangeRun dry = RunRecorded(dir, {.mode = 'S', .dry_run = true});
      EXPECT_EQ(dry.code, 0);
      ASSERT_EQ(FilesIn(dir), before);

      std::filesystem::remove(dir.File("TX.LOK"));
      const Files unlocked = FilesIn(dir);
      const test::ChangeRun real = RunRecorded(dir, {.mode = 'S'});
      EXPECT_EQ(real.code, 0);
      EXPECT_EQ(dry.json["changes"], real.json["changes"]);
      EXPECT_EQ(dry.json["files"], real.json["files"]);
      EXPECT_EQ(dry.json["ended"], real.json["ended"]);
      EXPECT_TRUE(dry.json["dry_run"].boolean);
      EXPECT_FALSE(real.json["dry_run"].boolean);
      // The record is the difference between the files before and after:
      // applied to the files as they were, it gives the files on disk.
      EXPECT_EQ(test::Applied(unlocked, real), FilesIn(dir));
      EXPECT_TRUE(test::OldBytesAsTheyWere(unlocked, real));
      // Both headers are marked, so both entry files are listed.
      ASSERT_EQ(real.json["files"].size(), 2u);
      EXPECT_EQ(real.json["files"][0]["file"].text, "C:M--WORK.QDF");
      EXPECT_EQ(real.json["files"][1]["file"].text, "C:M--JOURN.QDF");
    }
  }
}

// The report names each field as the job knows it, with old and new values.
TEST(ScheduleChanges, TheReportNamesTheFieldsWithTheirOldAndNewValues) {
  test::TempDir dir;
  test::SettingsFile{}.WriteTo(dir);
  EntryDatabaseBuilder log(4);
  log.Primary(1, 9).Reminder(2, 3, 7).Remark(3, 12, 5).InUse(1).InUse(2).InUse(3).RemarkRecords(4);
  log.WriteTo(dir, EntryDb::Log);
  test::GoodDatabase().Marked().WriteTo(dir, EntryDb::Schedule);  // already marked: no change
  const test::ChangeRun run = RunRecorded(dir, {.mode = 'S'});
  const Json& changes = run.json["changes"];
  struct Want {
    int record;
    const char* field;
    Json::Kind kind;
    const char* old_text;
    double old_number;
    const char* new_text;
  };
  const Want want[] = {
      {1, "PrimaryLink", Json::kNumber, "", 9, ""},
      {2, "ReminderLinks[3]", Json::kNumber, "", 7, ""},
      {3, "RemarkLinks[12]", Json::kNumber, "", 5, ""},
      {0, "IndexMark", Json::kString, "", 0, "RE-INDEXED"},
      {0, "IndexMessage", Json::kString, "", 0, "DATABASE HAS BEEN RE-INDEXED"},
  };
  ASSERT_EQ(changes.size(), std::size(want)) << run.report;
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const Json& ch = changes[i];
    EXPECT_EQ(ch["file"].text, "C:M--WORK.QDF");
    EXPECT_EQ(ch["path"].text, dir.path() + "/M--WORK.QDF");
    EXPECT_EQ(ch["change"].text, "field");
    EXPECT_EQ(ch["record"].number, want[i].record);
    EXPECT_EQ(ch["field"].text, want[i].field);
    EXPECT_EQ(ch["old"].kind, want[i].kind);
    if (want[i].kind == Json::kNumber) {
      EXPECT_EQ(ch["old"].number, want[i].old_number);
      EXPECT_EQ(ch["new"].number, 0);
    } else {
      EXPECT_EQ(ch["new"].text, want[i].new_text);
    }
  }
  const Json& file = run.json["files"][0];
  EXPECT_EQ(file["records_written"].number, 4);  // three erasures and the header
  EXPECT_EQ(file["records_changed"].number, 4);
  EXPECT_EQ(file["fields_changed"].number, 5);
  EXPECT_EQ(file["size_before"].number, 4 * 119);
  EXPECT_EQ(file["size_after"].number, 4 * 119);
  EXPECT_EQ(run.json["files"].size(), 1u);
  EXPECT_EQ(run.json["mode"].text, "S");
  EXPECT_EQ(run.json["data_directory"].text, dir.path());
  // The stop, or the normal end, closes the report.
  EXPECT_EQ(run.json.members.back().first, "ended");
  EXPECT_EQ(run.json["ended"]["how"].text, "normal");
}

// The small fixture of the fault loop of the job's own tests: entry 1 has a
// primary link past the file and a remark link past the remark file, entry 3
// a primary link that entry 1 does not return.
EntryDatabaseBuilder FaultLog() {
  EntryDatabaseBuilder b(4);
  b.Primary(1, 9).Reminder(1, 1, test::Link(2)).Remark(1, 1, 2).Remark(1, 2, 1);
  b.Primary(2, test::Link(1)).Primary(3, test::Link(1));
  return b.InUse(1).InUse(2).InUse(3).RemarkRecords(1);
}

// A fault at every file operation in turn: each report ends with how the
// run ended, a stop with its error and place, and lists exactly what had
// been written until then.
TEST(ScheduleChanges, TheReportOfAStoppedRunEndsWithTheStopAndListsTheWritesBeforeIt) {
  int stops = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("fault at operation " + std::to_string(k));
    test::TempDir dir;
    test::SettingsFile{}.WriteTo(dir);
    FaultLog().WriteTo(dir, EntryDb::Log);
    EntryDatabaseBuilder(1).WriteTo(dir, EntryDb::Schedule);
    const Files before = FilesIn(dir);
    const test::ChangeRun run =
        RunRecorded(dir, {.mode = 'S', .before = [&](dos::Dos& d) { d.InjectFault(k, dos::kAccessDenied); }});
    EXPECT_EQ(test::Applied(before, run), FilesIn(dir));
    EXPECT_TRUE(test::OldBytesAsTheyWere(before, run));
    const Json& ended = run.json["ended"];
    EXPECT_EQ(run.json.members.back().first, "ended");
    if (run.code != 0) {
      ++stops;
      EXPECT_EQ(ended["how"].text, "runtime_error");
      EXPECT_EQ(ended["exit_code"].number, run.code);
      EXPECT_EQ(ended["message"].text.rfind("Runtime error " + std::to_string(run.code) + " at ", 0), 0u);
    } else {
      // A settings file that cannot be read ends the run before the job.
      EXPECT_TRUE(ended["how"].text == "normal" || ended["how"].text == "early_end") << ended["how"].text;
    }
    if (run.fault_armed) {
      EXPECT_EQ(run.code, 0);
      EXPECT_EQ(run.json["changes"].size(), 7u);  // three links and the two marks of each header
      break;
    }
    ASSERT_LT(k, 200);
  }
  EXPECT_GE(stops, 6);  // the checked header updates and flushes of both passes
}

int Undo(const std::string& file, bool force, std::string& said) {
  return test::UndoAsTheProgramDoes(file, force, said);
}

// A dry run still does what the user asks for with a hot key: Alt+F opens
// the report file TEXT.MX. Every data file stays as it was.
TEST(ScheduleChanges, ADryRunStillServesTheHotKeys) {
  test::TempDir dir;
  test::SettingsFile{}.WriteTo(dir);
  FaultLog().WriteTo(dir, EntryDb::Log);
  FaultLog().WriteTo(dir, EntryDb::Schedule);
  const Files before = FilesIn(dir);
  const test::ChangeRun run = RunRecorded(dir, {.mode = 'S', .dry_run = true, .type = [](console::ScriptedKeyboard& k) {
                                                  k.Press(33, 1).Type("YY", 2);  // Alt+F
                                                }});
  EXPECT_EQ(run.code, 0);
  Files expected = before;
  expected["TEXT.MX"] = {};
  EXPECT_EQ(FilesIn(dir), expected);
  EXPECT_EQ(run.json["changes"].size(), 10u);  // three links and two marks in each database
}

// A run ended by Ctrl+Break (here the end of the keys at the second
// question) says so in its report, which lists nothing: no file was changed.
TEST(ScheduleChanges, TheReportOfABrokenRunSaysSo) {
  test::TempDir dir;
  test::SettingsFile{}.WriteTo(dir);
  FaultLog().WriteTo(dir, EntryDb::Log);
  const test::ChangeRun run = RunRecorded(dir, {.mode = 'S', .keys = "Y"});
  EXPECT_EQ(run.code, 255);
  EXPECT_EQ(run.json["ended"]["how"].text, "break");
  EXPECT_EQ(run.json["ended"]["exit_code"].number, 255);
  EXPECT_EQ(run.json["changes"].size(), 0u);
  EXPECT_EQ(run.json["files"].size(), 0u);
}

// Whichever file operation fails, also one of the undo file's own, the undo
// file puts back every file the run changed: a copy the undo file could not
// take stops the run before the change it was taken for.
TEST(ScheduleUndo, AFaultAtAnyFileOperationLeavesAnUndoFileThatPutsEverythingBack) {
  int stops = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("fault at operation " + std::to_string(k));
    test::TempDir dir, keep;
    test::SettingsFile{}.WriteTo(dir);
    FaultLog().WriteTo(dir, EntryDb::Log);
    FaultLog().WriteTo(dir, EntryDb::Schedule);
    const Files before = FilesIn(dir);
    const std::string undo = keep.File("repair.undo");
    const test::ChangeRun run = RunRecorded(
        dir, {.mode = 'S', .undo_file = undo, .before = [&](dos::Dos& d) { d.InjectFault(k, dos::kAccessDenied); }});
    if (run.code != 0) ++stops;
    std::string said;
    EXPECT_EQ(Undo(undo, true, said), 0) << said;
    EXPECT_EQ(FilesIn(dir), before) << said;
    if (run.fault_armed) break;
    ASSERT_LT(k, 300);
  }
  EXPECT_GT(stops, 10);
}

TEST(ScheduleUndo, PutsEveryFileBackByteForByte) {
  for (const test::FixtureCase& c : test::FixtureCases()) {
    for (const EntryDb db : {EntryDb::Log, EntryDb::Schedule}) {
      SCOPED_TRACE(std::string(c.name) + (db == EntryDb::Log ? " (Log)" : " (Schedule)"));
      test::TempDir dir, keep;
      Fill(dir, c, db);
      const Files before = FilesIn(dir);
      const std::string undo = keep.File("repair.undo");
      ASSERT_EQ(RunRecorded(dir, {.mode = 'S', .undo_file = undo}).code, 0);
      ASSERT_NE(FilesIn(dir), before);  // every header gets its mark
      std::string said;
      EXPECT_EQ(Undo(undo, false, said), 0) << said;
      EXPECT_EQ(FilesIn(dir), before);
      EXPECT_NE(said.find("put back 2 files"), std::string::npos) << said;
    }
  }
}

TEST(ScheduleUndo, AFileChangedSinceTheRunIsRefusedWithNothingChangedUntilForced) {
  test::TempDir dir, keep;
  Fill(dir, test::FixtureCases()[1], EntryDb::Log);
  const Files before = FilesIn(dir);
  const std::string undo = keep.File("repair.undo");
  ASSERT_EQ(RunRecorded(dir, {.mode = 'S', .undo_file = undo}).code, 0);
  // Another program writes to the Schedule entry file after the run.
  Bytes journ = dir.Read("M--JOURN.QDF");
  journ[200] ^= 0xFF;
  dir.Write("M--JOURN.QDF", journ);
  const Files changed = FilesIn(dir);
  std::string said;
  EXPECT_EQ(Undo(undo, false, said), kUndoRefused);
  EXPECT_EQ(FilesIn(dir), changed);
  EXPECT_NE(said.find("nothing was put back"), std::string::npos) << said;
  EXPECT_NE(said.find("C:M--JOURN.QDF (" + dir.path() + "/M--JOURN.QDF)"), std::string::npos) << said;
  EXPECT_EQ(said.find("C:M--WORK.QDF"), std::string::npos) << said;  // only the file that changed is named
  EXPECT_NE(said.find("--force"), std::string::npos) << said;
  EXPECT_EQ(Undo(undo, true, said), 0) << said;
  EXPECT_EQ(FilesIn(dir), before);
}

}  // namespace
}  // namespace korvex
