// The hot-key services through the real key dispatch: help and the
// AutoExecute prompt (the DOS command has a file of its own).
#include "ui/hot_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "common/bytes.h"
#include "common/settings_record.h"
#include "support/hot_key_scene.h"
#include "support/key_probe.h"
#include "ui/field_editor.h"
#include "ui/key_dispatch.h"
#include "ui/keys.h"
#include "ui/output_destination.h"
#include "ui/status_line.h"

namespace korvex {
namespace {

using test::Dispatch;
using test::Prepare;
using test::Screen;
using test::Trim;

TEST(Help, ShowsTheFileWithEmphasisAndWaitsForAKey) {
  test::ProbeSession t;
  Prepare(t);
  t.dir.Write(".HLP", "F1  this help\r\nEsc leaves\nthe end");
  const auto before = Screen(t);
  t.keys.Add("<F1><Enter>");
  EXPECT_EQ(Dispatch(t), 13);
  const test::Moment& help = t.keys.moments[1];  // at "Press a key"
  EXPECT_EQ(Trim(help.rows[0]), "F1  this help");
  EXPECT_EQ(Trim(help.rows[1]), "Esc leaves");
  EXPECT_EQ(Trim(help.rows[2]), "the end");
  EXPECT_EQ(Trim(help.rows[3]), "");
  EXPECT_EQ(Trim(help.rows[24]), "Press a key");
  EXPECT_EQ(help.col, 12);
  EXPECT_EQ(Screen(t), before);
}

TEST(Help, TheLinesAreInTheHighlightColourAndCutTo80Characters) {
  test::ProbeSession t;
  Prepare(t);
  t.dir.Write(".hlp", std::string(100, 'x') + "\r\nnext\r\n");
  t.keys.Add("<F1>x");
  Dispatch(t);
  const test::Moment& help = t.keys.moments[1];
  EXPECT_EQ(help.rows[0], std::string(80, 'x'));
  // Highlight colour 7 on the normal blue; the rest cleared in the normal colours.
  EXPECT_EQ(help.Attr(1, 1), 0x17);
  EXPECT_EQ(help.Attr(80, 1), 0x17);
  EXPECT_EQ(help.Attr(1, 3), 0x17);
  EXPECT_EQ(help.Attr(5, 3), 0x1F);
  EXPECT_EQ(Trim(help.rows[1]), "");  // the line end after a full row
  EXPECT_EQ(Trim(help.rows[2]), "next");
}

TEST(Help, TheKeyPressedAtTheEnd) {
  struct Case {
    const char* keys;
    std::uint8_t code;
  };
  const Case cases[] = {
      {"<F1><Enter>", 13},   {"<F1><Esc>", 27},      {"<F1>x", 0},
      {"<F1><Left>", 224},   {"<AltF1><PgDn>", 254},  // the second half is a new key
      {"<F1><F1><Esc>", 27},                          // F1 at "Press a key" shows the help again
  };
  for (const Case& c : cases) {
    test::ProbeSession t;
    Prepare(t);
    t.dir.Write(".HLP", "help\r\n");
    const auto before = Screen(t);
    t.keys.Add(c.keys);
    EXPECT_EQ(Dispatch(t), c.code) << c.keys;
    EXPECT_EQ(Screen(t), before) << c.keys;
  }
}

TEST(Help, WithoutTheFileNothingIsShownAndTheCodeIs0) {
  test::ProbeSession t;
  Prepare(t);
  const auto before = Screen(t);
  t.keys.Add("<F1>");
  EXPECT_EQ(Dispatch(t), 0);
  EXPECT_EQ(Screen(t), before);
  test::ProbeSession u;
  Prepare(u);
  u.keys.Add("<F1>");
  WaitForKey(u.s, 13, 27, 28, 0, 0);  // 0 is one of its answers
  EXPECT_EQ(u.s.input.CurrentKey, 0);
}

TEST(Emphasis, SwitchesTheColourAndKeepsTheResultOfTheReportWrite) {
  test::ProbeSession t;
  Prepare(t);
  EXPECT_EQ(EmphasisOn(t.s), "");
  EXPECT_EQ(t.con.screen().TextAttr() & 0x0F, 7);
  EXPECT_EQ(t.s.settings.LastIOResult, 0);
  EXPECT_EQ(EmphasisOff(t.s), "");
  EXPECT_EQ(t.con.screen().TextAttr() & 0x0F, 15);
  // A report output that is not open: the failure is kept, nothing stops.
  t.s.output.ReportOutput = ReportSink::kClosed;
  EmphasisOn(t.s);
  EXPECT_EQ(t.s.settings.LastIOResult, 103);
}

TEST(AutoExecute, LoadsTheNamedFileAndRestoresTheScreen) {
  for (const char* key : {"<F8>", "<AltA>"}) {
    test::ProbeSession t;
    Prepare(t);
    t.dir.Write("KEYS.MAC", "yes~");
    const auto before = Screen(t);
    t.keys.Add(key).Add("KEYS.MAX<BS>C<Enter>");
    EXPECT_EQ(Dispatch(t), 26) << key;
    EXPECT_EQ(t.s.input.MacroQueue.view(), "yes\r") << key;
    // The prompt with the echo of the name while it was typed.
    const test::Moment& typing = t.keys.moments[10];  // after the back space
    EXPECT_EQ(Trim(typing.rows[24]), "AutoExecute File: KEYS.MA") << key;
    EXPECT_EQ(Screen(t), before) << key;
  }
}

TEST(AutoExecute, AnEmptyNameLoadsNothing) {
  test::ProbeSession t;
  Prepare(t);
  t.s.input.MacroQueue = "_left";  // F8 is the key the underscore reads
  t.keys.Add("<F8><Enter>");
  EXPECT_EQ(Dispatch(t), 26);
  EXPECT_EQ(t.s.input.MacroQueue.view(), "left");
}

TEST(AutoExecute, WhileAFieldIsEditedTheFieldKeepsItsTextAndTheMacroAnswers) {
  test::ProbeSession t;
  Prepare(t);
  t.dir.Write("M", "cd~");
  t.keys.Add("ab<F8>M<Enter>");
  t.con.MoveCursor(42, 25);
  const EditResult r = EditField(t.s, "", 6);
  EXPECT_EQ(r.text.view(), "abcd");
  EXPECT_EQ(r.key, 13);
}

}  // namespace
}  // namespace korvex
