/*
 * Runs the program's entry and session start against a test session with its own directory, keys,
 * screen and DOS layer, then looks at the state they leave. A settings file has to be written to
 * the directory first, since the start reads it and ends the run with ProgramEnd when it is
 * absent. The last test turns failed file operations into RunTimeStop through Check and compares
 * the line that StopLine makes of each.
 */
#include "shell/program.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/run_time_stop.h"
#include "support/session.h"
#include "support/settings_file.h"

namespace korvex {
namespace {

TEST(ProgramEntry, ABlankModeRunsNoJobAndEndsWithAClearedScreen) {
  for (char mode : {' ', 'N', 'C'}) {
    test::TestSession t;
    test::SettingsFile{.background = 1, .foreground = 15}.WriteTo(t.dir);
    // Taken after the settings file is written, so the comparison at the end shows that the run
    // neither left a file behind nor removed one.
    const auto before = t.dir.Names();
    if (mode == 'N') t.keys.Type("n");  // the note job asks first; n refuses it
    ProgramEntry(t.s, mode);
    EXPECT_EQ(t.s.shell.ModeLetter, mode);
    EXPECT_EQ(t.s.shell.ContextCode, 1);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(t.Trimmed(row), "") << row;
    // The attribute holds the background in the high four bits and the foreground in the low four:
    // 1 and 15 give 0x1F.
    EXPECT_EQ(t.con.screen().At(1, 1).attr, 0x1F);  // cleared in the normal colours
    EXPECT_EQ(t.con.CursorRow(), 1);
    EXPECT_FALSE(t.s.shell.Tables);  // the work tables are given back
    EXPECT_EQ(t.dir.Names(), before);
  }
}

TEST(ProgramEntry, BuildsTheTenFileNamesFromTheDataDrive) {
  test::TestSession t;
  // A drive other than the default C proves that the prefix of the names comes from the settings.
  test::SettingsFile{.data_drive = 'E'}.WriteTo(t.dir);
  ProgramEntry(t.s, ' ');
  const FileNames& n = t.s.shell.Names;
  EXPECT_EQ(n.ClientFile.view(), "E:M--PRJCT.QDF");
  EXPECT_EQ(n.ClientIndex.view(), "E:M--PRJCT.QDI");
  EXPECT_EQ(n.ScheduleEntryFile.view(), "E:M--JOURN.QDF");
  EXPECT_EQ(n.ScheduleEntryIndex.view(), "E:M--JOURN.QDI");
  EXPECT_EQ(n.ScheduleRemarkFile.view(), "E:APPTMMO.QDF");
  EXPECT_EQ(n.ScheduleRemarkIndex.view(), "E:APPTMMO.QDI");
  EXPECT_EQ(n.LogEntryFile.view(), "E:M--WORK.QDF");
  EXPECT_EQ(n.LogEntryIndex.view(), "E:M--WORK.QDI");
  EXPECT_EQ(n.LogRemarkFile.view(), "E:WORKMMO.QDF");
  EXPECT_EQ(n.LogRemarkIndex.view(), "E:WORKMMO.QDI");
}

TEST(StartSession, LoadsTheSettingsAndResetsTheDateAndTheOutput) {
  test::TestSession t;
  test::SettingsFile{}.WriteTo(t.dir);
  // Stale values, set so that the checks below can tell a reset from a field that was merely never
  // touched.
  t.s.dates.DateNumber = 77;
  t.s.output.PrinterOutput = true;
  t.s.output.FileOutput = true;
  // Without a settings file the run ends at the reset, after "Wait...".
  test::TestSession missing;
  EXPECT_THROW(StartSession(missing.s), ProgramEnd);
  EXPECT_EQ(missing.Trimmed(24), "");  // cleared by the reset
  StartSession(t.s);
  EXPECT_EQ(t.s.dates.DateNumber, 0);
  EXPECT_FALSE(t.s.output.PrinterOutput);
  EXPECT_FALSE(t.s.output.FileOutput);
  EXPECT_EQ(t.s.output.ReportOutput, ReportSink::kConsole);  // bound to the console
  EXPECT_FALSE(t.dir.Exists("TEXT.MX"));
  EXPECT_EQ(t.s.settings.DataDrive, 'C');
}

TEST(StartSession, SetsTodaysDate) {
  test::TestSession t;
  test::SettingsFile{}.WriteTo(t.dir);
  t.dos.SetToday(dos::Date{1991, 1, 5});
  StartSession(t.s);
  // Equals a day count with 1 January 1960 as day 1: 31 years of 365 days are 11315, 8 leap days
  // make 11323, and the fifth of January gives 11328.
  EXPECT_EQ(t.s.dates.TodayNumber, 11328);
  EXPECT_EQ(t.s.dates.MonthName.view(), "JAN");
  EXPECT_EQ(t.s.dates.YearText.view(), "91");
}

TEST(ProgramEntry, CtrlBreakEndsTheRunWith255) {
  test::TestSession t;
  test::SettingsFile{}.WriteTo(t.dir);
  // Queued before the run starts, so the break is already waiting when the program first looks at
  // the keys.
  t.keys.Break();
  try {
    ProgramEntry(t.s, 'S');
    FAIL() << "the run went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 255);
  }
  EXPECT_EQ(t.Trimmed(24).substr(0, 2), "^C");
}

// The line after a run-time stop names the failed operation's file by its
// DOS name and its path.
TEST(StopLine, NamesTheFileTheOperationAndTheError) {
  test::TestSession t;
  t.dir.Write("M--WORK.QDF", "12345");
  t.dos.MapDrive('Q', "");
  const std::string dir = t.dir.path();
  struct Case {
    const char* what;
    IoResult (*op)(RecordFile& f);
    const char* name;
    std::string line;
  };
  // The file is 5 bytes long. With records of 4 bytes, record 1 starts at byte 4 and only one byte
  // is left, hence the short read. That case also binds a lower-case name: the line repeats it as
  // bound but gives the path in the case found on disk. Drive Q is mapped to an empty directory,
  // so its line has no path at all.
  const Case cases[] = {
      {"write to a file not open", [](RecordFile& f) { return f.Write(std::array<std::uint8_t, 4>{}); },
       "C:M--WORK.QDF", "korvex: C:M--WORK.QDF (" + dir + "/M--WORK.QDF): write: file not open"},
      {"short read",
       [](RecordFile& f) {
         std::array<std::uint8_t, 4> rec{};
         f.Open(4);
         f.Seek(1);
         return f.Read(rec);
       },
       "C:m--work.qdf",
       "korvex: C:m--work.qdf (" + dir + "/M--WORK.QDF): read: short read (fewer bytes than a record)"},
      {"missing file", [](RecordFile& f) { return f.Open(4); }, "C:APPTMMO.QDF",
       "korvex: C:APPTMMO.QDF (" + dir + "/APPTMMO.QDF): open: file not found"},
      {"unmapped drive", [](RecordFile& f) { return f.Open(4); }, "Q:M--WORK.QDF",
       "korvex: Q:M--WORK.QDF: open: invalid drive"},
  };
  for (const Case& c : cases) {
    // A new RecordFile for each case keeps an open file or a position from reaching the next one.
    RecordFile file(t.dos);
    file.Bind(c.name);
    try {
      Check(c.op(file));
      ADD_FAILURE() << c.what << ": no stop";
    } catch (const RunTimeStop& stop) {
      EXPECT_EQ(StopLine(t.dos, stop), c.line) << c.what;
    }
  }
  // A stop that no file operation caused, after a failure that was not checked.
  RecordFile file(t.dos);
  file.Bind("C:NONE.QDF");
  // Deliberately not passed to Check. The failure stays behind in the DOS layer, and the line
  // below must still report the memory stop with its own place instead of naming C:NONE.QDF.
  EXPECT_NE(file.Open(4), dos::kOk);
  const RunTimeStop memory{dos::kOutOfMemory, SourcePlace("shell/program.cpp", 24)};
  EXPECT_EQ(StopLine(t.dos, memory), "korvex: Runtime error 203 at shell/program.cpp:24: out of memory");
}

}  // namespace
}  // namespace korvex
