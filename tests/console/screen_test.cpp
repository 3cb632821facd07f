/*
 * Exercises the in-memory text screen and the CP437 tables with no terminal or keyboard attached.
 * Tests write text or move the cursor, then compare characters through Row, attributes through At,
 * and the cursor through its getters. Two coordinate systems run through the tests: At, Row and
 * the CursorScreen getters count from the corner of the whole screen, while MoveCursor,
 * CursorColumn and CursorRow count from the corner of the current window. Both start at 1, so
 * column n of a row is index n - 1 of its string.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/cp437.h"

namespace korvex::console {
namespace {

// Trailing blanks are kept, so an empty row gives 80 spaces. The text is copied into a string
// before buf goes out of scope.
std::string Row(const Screen& s, int row) {
  char buf[Screen::kCols];
  return std::string(s.RowText(row, buf));
}

// Filling the last cell scrolls at once, without waiting for a further character: A and B go to
// columns 79 and 80 of row 25, then move up to row 24 (indexes 78 and 79).
TEST(Screen, OutputWrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  Screen s;
  s.SetWindow(1, 1, 80, 25);
  s.MoveCursor(79, 25);
  s.Write("AB");  // B lands in the bottom-right cell and the window scrolls
  EXPECT_EQ(Row(s, 24).substr(78), "AB");
  EXPECT_EQ(Row(s, 25), std::string(80, ' '));
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(s.CursorRow(), 25);
}

// The window is 11 columns by 2 rows, so the third line pushes "first" out of it while row 1
// stays. The cursor is at 6, 2 in the window, just after "third".
TEST(Screen, ScrollingStaysInsideTheWindow) {
  Screen s;
  s.Write("top line");
  s.SetWindow(10, 5, 20, 6);
  s.Write("first\r\nsecond\r\nthird");
  EXPECT_EQ(Row(s, 1).substr(0, 8), "top line");
  EXPECT_EQ(Row(s, 5).substr(9, 11), "second     ");
  EXPECT_EQ(Row(s, 6).substr(9, 11), "third      ");
  EXPECT_EQ(s.CursorColumn(), 6);
  EXPECT_EQ(s.CursorRow(), 2);
}

TEST(Screen, ControlCharacters) {
  Screen s;
  s.Write("\aAB");
  EXPECT_EQ(s.TakeBells(), 1);
  EXPECT_EQ(s.TakeBells(), 0);
  EXPECT_EQ(Row(s, 1).substr(0, 3), "AB ");  // the bell takes no column
  s.Write("\b\b\b\bX");                      // back space stops at the left edge
  EXPECT_EQ(Row(s, 1).substr(0, 3), "XB ");
  // Carriage return changes only the column and line feed only the row: Y replaces X in column 1,
  // and Z lands in column 2 of the next row.
  s.Write("\rY\nZ");
  EXPECT_EQ(Row(s, 1).substr(0, 2), "YB");
  EXPECT_EQ(Row(s, 2).substr(0, 3), " Z ");
}

// Write places whole runs of characters at once: it must leave every cell,
// the cursor and the bells as Put does character by character, at the edges
// of a window, with the cursor outside it and with control characters.
TEST(Screen, WriteDoesWhatPutDoesCharacterByCharacter) {
  struct Case {
    int left, top, right, bottom;
    int col, row;  // the cursor, on the whole screen
    std::string text;
  } cases[] = {
      {1, 1, 80, 25, 1, 25, std::string(79, 'a') + "bc"},
      {1, 1, 80, 25, 70, 3, std::string(200, 'x')},
      {10, 5, 20, 6, 10, 5, "first line runs over\r\nsecond\a\b\bthird and more text"},
      {10, 5, 20, 6, 3, 5, "left of the window"},
      {10, 5, 20, 6, 25, 6, "right of the window"},
      {30, 10, 30, 12, 30, 10, "one column"},
      {1, 1, 80, 25, 80, 25, "\n\r\a\b"},
  };
  for (const Case& c : cases) {
    Screen written, put;
    for (Screen* s : {&written, &put}) {
      s->Write("under the window");
      s->SetWindow(c.left, c.top, c.right, c.bottom);
      s->SetTextColour(14);
      // SetCursorState takes whole-screen positions, so it can put the cursor outside the window,
      // where MoveCursor would not go.
      s->SetCursorState(c.col, c.row, CursorShape{});
    }
    written.Write(c.text);
    for (char ch : c.text) put.Put(static_cast<std::uint8_t>(ch));
    for (int row = 1; row <= Screen::kRows; ++row) {
      EXPECT_EQ(Row(written, row), Row(put, row)) << c.text << " row " << row;
      for (int col = 1; col <= Screen::kCols; ++col) ASSERT_EQ(written.At(col, row).attr, put.At(col, row).attr);
    }
    EXPECT_EQ(written.CursorScreenColumn(), put.CursorScreenColumn()) << c.text;
    EXPECT_EQ(written.CursorScreenRow(), put.CursorScreenRow()) << c.text;
    EXPECT_EQ(written.TakeBells(), put.TakeBells()) << c.text;
  }
}

// An attribute holds the background above the text colour: 1 and 14 give 0x1E. Changing the
// background to 4 keeps the text colour, giving 0x4E from the cursor's column onwards.
TEST(Screen, ClearingUsesTheCurrentColours) {
  Screen s;
  s.SetTextColour(14);
  s.SetBackColour(1);
  EXPECT_EQ(s.TextAttr(), 0x1E);
  s.ClearWindow();
  EXPECT_EQ(s.At(80, 25), (Cell{' ', 0x1E}));
  s.MoveCursor(5, 3);
  s.SetBackColour(4);
  s.ClearLineEnd();
  EXPECT_EQ(s.At(4, 3).attr, 0x1E);
  EXPECT_EQ(s.At(5, 3).attr, 0x4E);
  EXPECT_EQ(s.At(80, 3).attr, 0x4E);
  EXPECT_EQ(s.CursorColumn(), 5);
}

// 31 is 16 + 15, stored as the blink bit 0x80 plus colour 15. The mask 0x8F leaves the background
// out, and setting 7 must also clear the blink.
TEST(Screen, ColourValues) {
  Screen s;
  s.SetTextColour(31);  // 16 to 31: blinking
  EXPECT_EQ(s.TextAttr() & 0x8F, 0x8F);
  s.SetTextColour(7);
  EXPECT_EQ(s.TextAttr() & 0x8F, 0x07);
  s.SetBackColour(15);  // only the three low bits
  EXPECT_EQ((s.TextAttr() >> 4) & 0x07, 7);
}

// The window is 20 columns by 5 rows, so 2, 3 is screen position 12, 8. Column 21, column 0 and
// row 6 each fall just outside and must leave the cursor there.
TEST(Screen, MoveCursorIsWindowRelativeAndIgnoresPositionsOutside) {
  Screen s;
  s.SetWindow(11, 6, 30, 10);
  s.MoveCursor(2, 3);
  EXPECT_EQ(s.CursorScreenColumn(), 12);
  EXPECT_EQ(s.CursorScreenRow(), 8);
  s.MoveCursor(21, 1);
  s.MoveCursor(0, 1);
  s.MoveCursor(1, 6);
  EXPECT_EQ(s.CursorColumn(), 2);
  EXPECT_EQ(s.CursorRow(), 3);
}

TEST(Screen, WriteDirectLeavesCursorAndColoursAlone) {
  Screen s;
  s.MoveCursor(3, 3);
  // WriteDirect takes the row before the column, the reverse of MoveCursor and At.
  s.WriteDirect(" 8180", 25, 28, 0x70);
  s.WriteDirect("XYZ", 1, 79, 0x70);  // screen memory runs on into the next row
  EXPECT_EQ(Row(s, 25).substr(27, 5), " 8180");
  EXPECT_EQ(s.At(28, 25).attr, 0x70);
  EXPECT_EQ(Row(s, 2).substr(0, 1), "Z");
  EXPECT_EQ(s.CursorColumn(), 3);
  EXPECT_EQ(s.TextAttr(), 0x07);
}

// Each cell is saved as two bytes, character then attribute. A buffer too small for the area is
// refused by the return value.
TEST(Screen, SaveAndRestoreAnArea) {
  Screen s;
  s.Write("hello");
  std::array<std::uint8_t, Screen::kSaveBytes> saved{};
  ASSERT_TRUE(s.SaveArea(1, 1, 80, 25, saved));
  EXPECT_EQ(saved[0], 'h');
  EXPECT_EQ(saved[1], 0x07);
  s.ClearWindow();
  ASSERT_TRUE(s.RestoreArea(1, 1, 80, 25, saved));
  EXPECT_EQ(Row(s, 1).substr(0, 5), "hello");
  std::array<std::uint8_t, 10> small{};
  EXPECT_FALSE(s.SaveArea(1, 1, 80, 25, small));
}

TEST(Screen, CursorShapes) {
  Screen s;
  EXPECT_FALSE(s.Shape().Block());
  s.SetShape(kBlockCursor);
  EXPECT_TRUE(s.Shape().Block());
  s.SetShape(kHiddenCursor);
  EXPECT_TRUE(s.Shape().Hidden());
  s.SetCursorState(40, 12, kUnderlineCursor);
  int c = 0, r = 0;
  CursorShape shape;
  s.ReadCursorState(c, r, shape);
  EXPECT_EQ(c, 40);
  EXPECT_EQ(r, 12);
  EXPECT_EQ(shape, kUnderlineCursor);
}

// Codes 196 and 217 side by side draw the bent arrow of the Enter key.
TEST(Cp437, UpperHalfRoundTripsAndDrawsTheEnterKey) {
  for (int c = 128; c < 256; ++c) EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(c))), c) << c;
  EXPECT_EQ(Cp437ToUnicode(196), U'\u2500');
  EXPECT_EQ(Cp437ToUnicode(217), U'\u2518');
  EXPECT_EQ(UnicodeToCp437(U'\u00E9'), 130);
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // the euro sign has no CP437 code
  std::string out;
  AppendUtf8(out, U'\u2518');
  EXPECT_EQ(out, "\xE2\x94\x98");
}

}  // namespace
}  // namespace korvex::console
