/*
 * Writes settings files with chosen values, runs ResetSession on them and checks what reaches the
 * session: drives, multi-user flag, colours, cleared input and date state. Each case uses a new
 * test session, so no setting carries over. The failure tests separate two endings: a file that is
 * not found ends the run with ProgramEnd, exit code 0 and a message, while one that is found but
 * cannot be read in full raises RunTimeStop.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/run_time_stop.h"
#include "support/session.h"
#include "support/settings_file.h"

namespace korvex {
namespace {

TEST(MultiUserSetting, IsOnForValuesNotZeroAndAtMost1000) {
  const struct {
    double value;
    bool on;
  } cases[] = {{0, false}, {1, true}, {1000, true}, {1000.5, false}, {5000, false}, {-3, true}};
  // There is no lower limit: -3 is not zero and not above 1000, so it switches the mode on, while
  // 1000.5 is already too high.
  for (const auto& c : cases) {
    test::TestSession t;
    test::SettingsFile{.multi_user = c.value}.WriteTo(t.dir);
    ResetSession(t.s);
    EXPECT_EQ(t.s.settings.MultiUser, c.on) << c.value;
  }
}

TEST(ApplyColours, HighlightIsTheDimCounterpartOrOneHigherButNeverTheBackground) {
  // h before the background test, for F = 0 to 15.
  const int expected[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7};
  for (int f = 0; f < 16; ++f) {
    test::TestSession t;
    test::SettingsFile{.background = 0, .foreground = static_cast<std::int16_t>(f)}.WriteTo(t.dir);
    ResetSession(t.s);
    EXPECT_EQ(t.s.settings.HighlightColour, expected[f]) << f;
    EXPECT_EQ(t.s.settings.ReverseBackground, f);
    EXPECT_EQ(t.s.settings.ReverseForeground, 0);
  }
  // Here the background matters. 15 gives 7, which stands on background 1 but moves to 8 on
  // background 7; likewise 14 gives 6 and moves to 7, and 2 gives 3 and moves to 4.
  const struct { std::int16_t f, b, h; } examples[] = {{15, 1, 7}, {14, 6, 7}, {15, 7, 8}, {2, 3, 4}};
  for (const auto& e : examples) {
    test::TestSession t;
    test::SettingsFile{.background = e.b, .foreground = e.f}.WriteTo(t.dir);
    ResetSession(t.s);
    EXPECT_EQ(t.s.settings.HighlightColour, e.h) << e.f << " on " << e.b;
  }
}

TEST(ResetSession, ReadsDrivesFlagsAndLeavesTheFileOpen) {
  test::TestSession t;
  test::SettingsFile{.data_drive = 'D', .lock_drive = 'F', .multi_user = 1}.WriteTo(t.dir);
  // Both flags start out set, so the checks below prove that the reset clears them.
  t.s.input.InsertMode = true;
  t.s.dates.DateError = true;
  const test::Bytes before = t.dir.Read(kSettingsFileName);
  ResetSession(t.s);
  EXPECT_EQ(t.s.settings.DataDrive, 'D');
  EXPECT_EQ(t.s.settings.LockDrive, 'F');
  EXPECT_TRUE(t.s.settings.MultiUser);
  EXPECT_FALSE(t.s.input.InsertMode);
  EXPECT_EQ(t.s.input.FieldWidth, 9);
  EXPECT_FALSE(t.s.dates.DateError);
  EXPECT_EQ(t.s.shell.ContextCode, 1);
  EXPECT_TRUE(t.s.settings.File.IsOpen());
  EXPECT_EQ(t.s.settings.LastIOResult, dos::kFileNotOpen);  // the first reading had closed it
  EXPECT_EQ(test::Bytes(t.s.settings.Record.begin(), t.s.settings.Record.end()), before);
  EXPECT_EQ(t.dir.Read(kSettingsFileName), before);
  EXPECT_EQ(t.con.screen().TextAttr() & 0x0F, 15);  // normal colours are not applied yet
}

// Expects a session whose directory has no settings file at its top level. Text is put on the
// screen first, so that an empty row 1 proves the clearing. The leading \a stays in WorkLine but
// takes no cell on row 25; it is counted as the one bell.
void ExpectMissingMessage(test::TestSession& t) {
  t.con.Write("something on the screen");
  try {
    ResetSession(t.s);
    FAIL() << "the run went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 0);
  }
  EXPECT_EQ(t.Trimmed(1), "");
  EXPECT_EQ(t.Trimmed(25), "Q-D-RATE.DAT is missing...");
  EXPECT_EQ(t.s.status.WorkLine.view(), "\aQ-D-RATE.DAT is missing...");
  EXPECT_EQ(t.con.screen().TakeBells(), 1);
  // Black on light grey: the start values of the reverse colours.
  EXPECT_EQ(t.con.screen().At(1, 25).attr, 0x70);
}

TEST(ResetSession, AMissingSettingsFileEndsTheRunWithItsMessage) {
  test::TestSession t;
  ExpectMissingMessage(t);
}

TEST(ResetSession, ASettingsFileInAnotherDirectoryIsNotFound) {
  test::TestSession t;
  std::filesystem::create_directory(t.dir.File("sub"));
  t.dir.Write("sub/Q-D-RATE.DAT", test::SettingsFile{}.Build());
  ExpectMissingMessage(t);
}

TEST(ResetSession, ASettingsFileFoundWhateverItsCase) {
  test::TestSession t;
  t.dir.Write("q-d-rate.dat", test::SettingsFile{.data_drive = 'E'}.Build());
  ResetSession(t.s);
  EXPECT_EQ(t.s.settings.DataDrive, 'E');
}

// An empty file and one of 1056 bytes both stop with 100, the short read. The third case has its
// full size, so its code 30 can come only from the injected fault.
TEST(ResetSession, AShortOrUnreadableSettingsFileIsARunTimeStop) {
  struct Case {
    std::size_t size;
    int fault_at;  // 0: none
    int code;
  } cases[] = {{0, 0, 100}, {1056, 0, 100}, {kSettingsRecordSize, 2, 30}};
  for (const Case& c : cases) {
    test::TestSession t;
    test::Bytes b = test::SettingsFile{}.Build();
    b.resize(c.size);
    t.dir.Write(kSettingsFileName, b);
    if (c.fault_at) t.dos.InjectFault(c.fault_at, 30);  // the read after the open
    try {
      ResetSession(t.s);
      FAIL() << "no stop for " << c.size;
    } catch (const RunTimeStop& stop) {
      EXPECT_EQ(stop.code, c.code);
      // The place must be in the settings code itself, which shows where the failed result was
      // checked.
      EXPECT_NE(stop.Place().find("shell/settings.cpp"), std::string::npos) << stop.Place();
    }
  }
}

}  // namespace
}  // namespace korvex
