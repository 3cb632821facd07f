// The end of a run with a record of changes: an undo file that cannot take
// its closing checksums, or a report that cannot be written whole, is said on
// the error output and turns the exit code 0 into 74; another code stands.
#include "shell/record_end.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "shell/program.h"
#include "shell/terminal_run.h"
#include "support/entry_database_builder.h"
#include "support/settings_file.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using test::EntryDatabaseBuilder;
using test::EntryDb;

struct Case {
  const char* name;
  bool undo;              // an undo file is kept
  bool report;            // a report file is written
  bool fill;              // the disk is full once the job has ended
  bool schedule_missing;  // the run stops with 103 at the Schedule header
  int code;               // the exit code
  const char* said;       // on the error output; empty for nothing
};

TEST(RecordEnd, AnIncompleteUndoFileOrReportEndsWith74InPlaceOf0) {
  const Case cases[] = {
      {"both complete", true, true, false, false, 0, ""},
      {"undo file full", true, false, true, false, 74, "could not take its closing checksums"},
      {"report full", false, true, true, false, 74, "the report could not be written: error 101"},
      {"undo file full after a stop", true, false, true, true, 103, "could not take its closing checksums"},
      {"report full after a stop", false, true, true, true, 103, "the report could not be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir, keep;
    test::SettingsFile{}.WriteTo(dir);
    for (const EntryDb db : {EntryDb::Log, EntryDb::Schedule}) {
      EntryDatabaseBuilder b(4);
      b.Primary(1, 9).InUse(1);
      if (db == EntryDb::Schedule && c.schedule_missing) b.WithoutEntryFile();
      b.WriteTo(dir, db);
    }
    dos::Dos dos(dir.path());
    changes::FileChanges changes(dos, {.dry_run = false, .undo_path = c.undo ? keep.File("run.undo") : ""});
    ASSERT_EQ(changes.StartUndoFile(), dos::kOk);
    ReportFile report(dos);
    if (c.report) {
      ASSERT_EQ(report.Create(keep.File("report.json")), "");
    }
    changes.Attach();
    RunEnd end;
    int code = 0;
    {
      console::ScriptedKeyboard keys;
      console::Console con(keys);
      SessionState s(dos, con);
      keys.Type("YY");
      code = RunToItsEnd(
          s, [](SessionState& run) { ProgramEntry(run, 'S'); }, end);
    }
    changes.Detach();
    if (c.fill) dos.FillDiskAt(1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(FinishRecord(changes, end, code, false, report), c.code);
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (*c.said == '\0') {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    EXPECT_EQ(dos.DiskFillArmed(), false);
  }
}

}  // namespace
}  // namespace korvex
