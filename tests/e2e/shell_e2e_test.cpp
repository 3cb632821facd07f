// The program in a real 80x25 terminal: what it leaves on the screen, its
// exit codes and the terminal's state afterwards.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_run.h"
#include "support/settings_file.h"

namespace korvex::test {
namespace {

// Rows count from 1, as on the screen, so row 25 reads lines[24]. Row 0 and rows past the end give
// an empty string, so a capture with fewer lines compares as blank instead of being read out of
// bounds. The test for row >= 1 must come first, since row - 1 would wrap around at 0.
std::string LineOr(const std::vector<std::string>& lines, std::size_t row) {
  return row >= 1 && row <= lines.size() ? lines[row - 1] : std::string();
}

bool AnyLineStartsWith(const std::vector<std::string>& lines, const std::string& start) {
  // With position 0, rfind can match at the start of the line alone, so the text further along a
  // line does not count.
  for (const std::string& l : lines)
    if (l.rfind(start, 0) == 0) return true;
  return false;
}

TEST(ShellEndToEnd, AMissingSettingsFileLeavesItsMessageOnRow25AndEndsWithZero) {
  TempDir data;
  TmuxRun run(data.path(), {.args = "S"});
  ASSERT_EQ(run.WaitExit(), 0);
  const auto lines = run.Lines();
  EXPECT_EQ(LineOr(lines, 25), "Q-D-RATE.DAT is missing...");
  for (int row = 1; row < 25; ++row) EXPECT_EQ(LineOr(lines, static_cast<std::size_t>(row)), "") << row;
  EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
  // The run must not create a settings file or leave a lock file behind.
  EXPECT_TRUE(data.Names().empty());
}

TEST(ShellEndToEnd, TheBellOfTheMissingSettingsMessageReachesTheTerminal) {
  // The message rings and the run ends within the same frame.
  for (int run_number = 0; run_number < 3; ++run_number) {
    TempDir data;
    // A bell leaves no mark in the captured lines, so the raw output is recorded and searched for
    // it.
    TmuxRun run(data.path(), {.args = "S", .record = true});
    ASSERT_EQ(run.WaitExit(), 0);
    const std::string raw = run.Raw();
    EXPECT_NE(raw.find("Q-D-RATE.DAT is missing..."), std::string::npos);
    EXPECT_NE(raw.find('\a'), std::string::npos) << run_number;
  }
}

TEST(ShellEndToEnd, ABlankModeClearsTheScreenAndEndsWithZero) {
  TempDir data;
  // Without this file the run would end with the missing-file message on row 25, also with exit
  // code 0.
  SettingsFile{}.WriteTo(data);
  TmuxRun run(data.path(), {.args = "xyz"});
  ASSERT_EQ(run.WaitExit(), 0);
  for (const std::string& line : run.Lines()) EXPECT_EQ(line, "");
  EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
  EXPECT_EQ(data.Names(), std::vector<std::string>{"Q-D-RATE.DAT"});
}

TEST(ShellEndToEnd, AShortSettingsFileIsRuntimeError100) {
  TempDir data;
  data.Write("Q-D-RATE.DAT", "too short");
  TmuxRun run(data.path(), {.args = "C"});
  ASSERT_EQ(run.WaitExit(), 100);
  const auto lines = run.Lines();
  EXPECT_TRUE(AnyLineStartsWith(lines, "Runtime error 100 at ")) << ::testing::PrintToString(lines);
  EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
  // Standard error names the file, on the line below what the screen showed.
  const std::string why = "korvex: Q-D-RATE.DAT (" + data.path() + "/Q-D-RATE.DAT): read: short read";
  std::size_t stop = 0;
  while (stop < lines.size() && lines[stop].rfind("Runtime error 100 at ", 0) != 0) ++stop;
  // When no line matched, stop equals lines.size() and this fails, which keeps lines[stop + 1]
  // below within bounds.
  ASSERT_LT(stop + 1, lines.size());
  EXPECT_EQ(lines[stop + 1].rfind(why, 0), 0u) << ::testing::PrintToString(lines);
}

TEST(ShellEndToEnd, ATerminalSmallerThan80x25IsRefusedBeforeAnyFileIsTouched) {
  TempDir data;
  // The width is just enough and the height one row short. In an empty directory a run at 25 rows
  // ends with 0, so exit code 1 shows that the size is checked before the settings file is looked
  // for.
  TmuxRun run(data.path(), {.args = "S", .cols = 80, .rows = 24});
  ASSERT_EQ(run.WaitExit(), 1);
  EXPECT_TRUE(run.WaitFor("at least 80 columns and 25 rows"));
  EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
}

TEST(ShellEndToEnd, AnUnknownOptionIsExitCode2) {
  TempDir data;
  TmuxRun run(data.path(), {.args = "S --frobnicate"});
  ASSERT_EQ(run.WaitExit(), 2);
  EXPECT_TRUE(run.WaitFor("unknown option --frobnicate"));
}

TEST(ShellEndToEnd, DirectoryRunsAsIfStartedThere) {
  TempDir elsewhere, data;
  data.Write("Q-D-RATE.DAT", "too short");  // found only when the run looks in data
  {
    // The starting directory is empty, so a run that ignored the option would report a missing
    // file and end with 0, not 100.
    TmuxRun run(elsewhere.path(), {.args = "--directory=" + data.path() + " S"});
    ASSERT_EQ(run.WaitExit(), 100);
    EXPECT_TRUE(AnyLineStartsWith(run.Lines(), "Runtime error 100 at "));
  }
  {
    TmuxRun run(elsewhere.path(), {.args = "--directory=" + data.path() + "/missing S"});
    ASSERT_EQ(run.WaitExit(), 2);
    EXPECT_TRUE(run.WaitFor("No such file or directory"));
  }
  EXPECT_TRUE(elsewhere.Names().empty());
}

}  // namespace
}  // namespace korvex::test
