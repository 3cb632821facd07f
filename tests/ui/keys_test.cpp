#include "ui/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/session.h"

namespace korvex {
namespace {

TEST(GetKeyTest, TheMacroQueueComesFirstAndAnUnderscoreReadsOneRealKey) {
  test::TestSession t;
  t.s.input.MacroQueue = "ab_c";
  // The five reads give a and b from the queue, x from the keyboard for the underscore, c from the
  // queue and, as that is now empty, y from the keyboard.
  t.keys.Type("xy");
  std::string got;
  for (int i = 0; i < 5; ++i) {
    GetKey(t.s);
    got += static_cast<char>(t.s.input.CurrentKey);
  }
  EXPECT_EQ(got, "abxcy");
  EXPECT_TRUE(t.s.input.MacroQueue.empty());
}

// Writes a mark into the top-left cell, so each level can be told apart.
void Mark(test::TestSession& t, char c) { t.con.WriteDirect(std::string(1, c), 1, 1, 0x07); }

TEST(ScreenStack, ThreeLevelsRestoreInOrderAndAFourthSavesNothing) {
  test::TestSession t;
  Mark(t, 'A');
  t.con.MoveCursor(5, 6);
  PushScreen(t.s);
  Mark(t, 'B');
  PushScreen(t.s);
  Mark(t, 'C');
  PushScreen(t.s);
  Mark(t, 'D');
  PushScreen(t.s);  // all three in use: nothing saved
  Mark(t, 'E');
  std::string popped;
  // The pushes saved A, B and C, and D was dropped. The pops therefore bring back C, B and A over
  // the E, and A stays.
  for (int i = 0; i < 4; ++i) {
    PopScreen(t.s);
    popped += t.Row(1)[0];
  }
  EXPECT_EQ(popped, "CBAA");  // the fourth pop has nothing left and restores nothing
  EXPECT_EQ(t.con.CursorColumn(), 5);
  EXPECT_EQ(t.con.CursorRow(), 6);
}

TEST(ScreenStack, PopShowsTheCursorOfTheInsertMode) {
  test::TestSession t;
  t.con.HideCursor();
  PushScreen(t.s);
  // Changed between push and pop, so the block cursor shows that the shape follows InsertMode at
  // the time of the pop, not the hidden cursor of before.
  t.s.input.InsertMode = true;
  PopScreen(t.s);
  EXPECT_EQ(t.con.screen().Shape(), console::kBlockCursor);
  t.s.input.InsertMode = false;
  PopScreen(t.s);  // no level in use: only the shape changes
  EXPECT_EQ(t.con.screen().Shape(), console::kUnderlineCursor);
}

}  // namespace
}  // namespace korvex
