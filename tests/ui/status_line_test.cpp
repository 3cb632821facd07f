/*
 * Checks the cells, cursor and colours that ShowMessage leaves on the screen, and the text it
 * keeps in WorkLine. The fixture gives its session white on blue, so the reversed message and the
 * normal colours after it have known attributes; the last test uses a session without loaded
 * settings instead.
 */
#include "ui/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/settings.h"
#include "support/session.h"
#include "support/settings_file.h"

namespace korvex {
namespace {

struct ShowMessageTest : ::testing::Test {
  test::TestSession t;
  void SetUp() override {
    // The file must be there before ResetSession, which takes the colours from it.
    test::SettingsFile{.background = 1, .foreground = 15}.WriteTo(t.dir);  // white on blue
    ResetSession(t.s);
  }
};

TEST_F(ShowMessageTest, WritesReverseVideoUpToColumn79) {
  t.con.screen().WriteDirect(std::string(80, '#'), 25, 1, 0x07);
  ShowMessage(t.s, "Re-indexing Notes ...");
  // 21 characters and 58 blanks make 79, so the mark in column 80 survives.
  EXPECT_EQ(t.Row(25), "Re-indexing Notes ..." + std::string(58, ' ') + "#");
  EXPECT_EQ(t.con.screen().At(1, 25).attr, 0x71);  // blue text on light grey
  EXPECT_EQ(t.con.screen().At(79, 25).attr, 0x71);
  EXPECT_EQ(t.con.CursorColumn(), 22);
  EXPECT_EQ(t.con.CursorRow(), 25);
  EXPECT_EQ(t.s.status.WorkLine.view(), "Re-indexing Notes ...");
  EXPECT_EQ(t.con.screen().TextAttr(), 0x1F);  // normal colours afterwards
}

TEST_F(ShowMessageTest, EdgeCasesOfLength) {
  struct Case {
    std::string text;
    std::string row25;
    int column;
  } cases[] = {
      {"", std::string(79, ' '), 1},
      {std::string(79, 'x'), std::string(79, 'x'), 80},
      // The bell takes no column but counts: blanks end in column 78 and
      // the cursor goes to column L + 1.
      {"\aWaiting", "Waiting" + std::string(71, ' '), 9},
  };
  for (const Case& c : cases) {
    t.con.screen().WriteDirect(std::string(80, '#'), 25, 1, 0x07);
    ShowMessage(t.s, c.text);
    EXPECT_EQ(t.Row(25).substr(0, c.row25.size()), c.row25);
    // For the bell row the blanks end in column 78, which leaves two marks, in columns 79 and 80.
    EXPECT_EQ(t.Row(25).substr(c.row25.size()), std::string(80 - c.row25.size(), '#')) << c.text;
    EXPECT_EQ(t.con.CursorColumn(), c.column) << c.text;
    EXPECT_EQ(t.s.status.WorkLine.view(), c.text);
  }
}

TEST_F(ShowMessageTest, EightyCharactersOrMoreFillTheLineAndScroll) {
  t.con.screen().WriteDirect("row 24", 24, 1, 0x07);
  const std::string text = std::string(79, 'y') + "Z" + "beyond";
  ShowMessage(t.s, text);
  // Filling column 80 scrolls the screen by one: the message ends up on row 24, the old row 24 on
  // row 23, and row 25 is blank.
  EXPECT_EQ(t.Row(24), std::string(79, 'y') + "Z");
  EXPECT_EQ(t.Trimmed(23), "row 24");
  EXPECT_EQ(t.Trimmed(25), "");
  EXPECT_EQ(t.s.status.WorkLine.size(), 80u);
}

TEST_F(ShowMessageTest, AfterwardsTheColoursAreTheNormalOnesWhateverTheyWere) {
  t.con.SetTextColour(4);
  t.con.SetBackColour(6);
  ShowMessage(t.s, "x");
  EXPECT_EQ(t.con.screen().TextAttr(), 0x1F);
}

TEST_F(ShowMessageTest, UsesTheWindowsBottomLine) {
  t.con.SetWindow(1, 1, 80, 10);
  ShowMessage(t.s, "here");
  EXPECT_EQ(t.Trimmed(10), "here");
}

TEST_F(ShowMessageTest, BeforeTheSettingsAreLoadedItIsBlackOnLightGrey) {
  test::TestSession fresh;  // a session whose settings were never read
  ShowMessage(fresh.s, "Wait");
  // The high digit is the light grey background, 7; the low one is the text colour, 0 while no
  // background colour has been loaded.
  EXPECT_EQ(fresh.con.screen().At(1, 25).attr, 0x70);
}

}  // namespace
}  // namespace korvex
