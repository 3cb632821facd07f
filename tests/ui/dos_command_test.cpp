// The DOS command of Alt+D through the real key dispatch: the line typed,
// run by the shell, the wait for Enter, the screen restored, and its line end
// to the report output.
#include "ui/dos_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hot_key_scene.h"
#include "support/key_probe.h"
#include "ui/key_dispatch.h"
#include "ui/keys.h"
#include "ui/output_destination.h"

namespace korvex {
namespace {

using test::Dispatch;
using test::Prepare;
using test::Screen;
using test::Trim;

TEST(DosCommand, RunsTheLineWaitsForEnterAndRestoresTheScreen) {
  test::ProbeSession t;
  Prepare(t);
  const auto before = Screen(t);
  int col = 0, row = 0;
  console::CursorShape shape;
  t.con.ReadCursorState(col, row, shape);
  // F6 and other keys do not end the wait; Enter does.
  t.keys.Add("<AltD>echo made > made.txt<Enter>x<F6><F10>\x1C");
  EXPECT_EQ(Dispatch(t), 26);
  EXPECT_TRUE(t.dir.Exists("made.txt"));
  const test::Moment& waiting = t.keys.moments.back();
  EXPECT_EQ(Trim(waiting.rows[24]), "To continue, press <\xC4\xD9");
  EXPECT_EQ(t.keys.moments.size(), 1 + 21 + 4u);
  EXPECT_EQ(Screen(t), before);
  int col2 = 0, row2 = 0;
  t.con.ReadCursorState(col2, row2, shape);
  EXPECT_EQ(col2, col);
  EXPECT_EQ(row2, row);
}

TEST(DosCommand, TheTypedLineIsEchoedAndGoesToTheShellInUtf8) {
  test::ProbeSession t;
  Prepare(t);
  t.keys.Add("<AltD>printf \xE1 > s.tx<BS>xt<Enter><Enter>");
  Dispatch(t);
  const test::Moment& typing = t.keys.moments[19];  // before Enter
  EXPECT_EQ(Trim(typing.rows[24]), "DOS command: printf \xE1 > s.txt");
  const test::Bytes b = t.dir.Read("s.txt");
  EXPECT_EQ(std::string(b.begin(), b.end()), "\xC3\x9F");  // ß
}

TEST(DosCommand, AnEmptyLineReturnsAtOnce) {
  test::ProbeSession t;
  Prepare(t);
  const auto before = Screen(t);
  t.keys.Add("<AltD><Enter>");
  EXPECT_EQ(Dispatch(t), 26);
  EXPECT_EQ(t.keys.moments.size(), 2u);
  EXPECT_EQ(Screen(t), before);
}

TEST(DosCommand, ATypedCharacter229RunsItToo) {
  test::ProbeSession t;
  Prepare(t);
  t.keys.Add("\xE5touch t.txt<Enter><Enter>");
  EXPECT_EQ(Dispatch(t), 26);
  EXPECT_TRUE(t.dir.Exists("t.txt"));
}

TEST(DosCommand, TheLineEndAfterTheCommandGoesToTheReportOutput) {
  test::ProbeSession t;
  Prepare(t);
  t.s.input.CurrentKey = kKeyFileOutput;
  ToggleOutputDestination(t.s);
  t.keys.Add("<AltD>true<Enter><Enter>");
  Dispatch(t);
  EndReportOutput(t.s);
  const test::Bytes b = t.dir.Read("TEXT.MX");
  EXPECT_EQ(std::string(b.begin(), b.end()), "\r\n");
  // To the printer it is part of the job, which alone would be a blank page.
  test::ProbeSession u;
  Prepare(u);
  u.dos.SetPrinterCommand("cat > printed.txt");
  u.s.input.CurrentKey = kKeyPrinterOutput;
  ToggleOutputDestination(u.s);
  u.keys.Add("<AltD>true<Enter><Enter>");
  Dispatch(u);
  EXPECT_EQ(u.s.output.PrintJobSize, 2u);
  EXPECT_EQ(EndReportOutput(u.s), "");
  EXPECT_FALSE(u.dir.Exists("printed.txt"));
}

TEST(DosCommand, AtAQuestionTheCallerGetsCode26AndTheQuestionKeepsWaiting) {
  test::ProbeSession t;
  Prepare(t);
  const auto before = Screen(t);
  t.keys.Add("<AltD>true<Enter><Enter><AltP>y");
  WaitForKey(t.s, 'Y', 'N', 'N', 'N', 'N');
  EXPECT_EQ(t.s.input.CurrentKey, 'Y');
  EXPECT_TRUE(t.s.output.PrinterOutput);  // Alt+P switched it while the question waited
  std::vector<std::string> after = Screen(t);
  after[24][24] = ' ';  // the echo of the answer
  EXPECT_EQ(after, before);
  EndReportOutput(t.s);
}

}  // namespace
}  // namespace korvex
