/*
 * Drives EditField with scripted keys in a simulated session and checks what it leaves behind:
 * text, ending key, cursor path, bells, colours and screen cells. Edit is the shared route: it
 * sets the colours, queues the keys, places the cursor, runs the editor and turns the recorded
 * moments into an Outcome. A table holds the keystroke rules as data, while the later tests look
 * at single moments to see the screen in the middle of editing. The last tests put macro input and
 * output-switching keys through the same route, where a code can be a command, text or both.
 */
#include "ui/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/settings_record.h"
#include "support/key_probe.h"
#include "ui/output_destination.h"

namespace korvex {
namespace {

// Columns and rows count from 1, so indexing a recorded row string takes kRow - 1 and kFirst - 1.
constexpr int kFirst = 20;  // the field begins at column 20 of row 25
constexpr int kRow = 25;
constexpr std::uint8_t kNormal = 0x1F;   // white on blue
// The high digit is the background and the low one the foreground. WhiteOnBlue asks for reverse
// background 15, yet 7 is expected here: only the low three bits of 15 reach the attribute.
constexpr std::uint8_t kReverse = 0x71;  // blue on light grey

// The normal colours live as 16-bit values inside the settings record, the reverse pair in plain
// fields, so both places must be set for kNormal and kReverse to hold.
void WhiteOnBlue(SessionState& s) {
  SetInt16(s.settings.Record, kForegroundColourOffset, 15);
  SetInt16(s.settings.Record, kBackgroundColourOffset, 1);
  s.settings.ReverseBackground = 15;
  s.settings.ReverseForeground = 1;
}

struct Outcome {
  std::string text;
  int key = 0;
  // Counted from 1 at the start of the field, so in a field of width 6 the value 7 means the
  // cursor stands just past it.
  std::vector<int> cells;  // the cursor's cell each time a key was asked for
  int bells = 0;
};

// EditField gets no position, so the cursor must stand on the first cell before the call. The keys
// must be queued by then too, since the call returns only after an ending key. The starting text
// is not drawn here; a test that looks at it on the screen has to write it first.
Outcome Edit(test::ProbeSession& t, std::string_view initial, int width, bool insert, std::string_view keys) {
  WhiteOnBlue(t.s);
  t.keys.Add(keys);
  t.s.input.InsertMode = insert;
  t.con.MoveCursor(kFirst, kRow);
  const EditResult r = EditField(t.s, initial, width);
  // The session's fields hold the same, for the hot keys that read them.
  EXPECT_EQ(t.s.input.EditBuffer.view(), r.text.view());
  EXPECT_EQ(t.s.input.CurrentKey, r.key);
  Outcome o;
  o.text = r.text.str();
  o.key = r.key;
  // One moment is recorded per key request, the ending key included: "abcdefg<Enter>" gives eight
  // cells. Column 22 becomes 22 - 20 + 1 = 3.
  for (const test::Moment& m : t.keys.moments) o.cells.push_back(m.col - kFirst + 1);
  o.bells = t.con.screen().TakeBells();
  return o;
}

TEST(FieldEditor, Cases) {
  struct Case {
    const char* name;
    const char* initial;
    int width;
    bool insert;
    const char* keys;
    // What is returned, after characters that are not visible are dropped from the end: "ab "
    // moves the cursor to cell 4 but comes back as "ab".
    const char* text;
    int key;
    std::vector<int> cells;
    int bells;
  };
  // Typing may carry the cursor one cell past a full field, but Right may not. With "abc" in width
  // 3, three Rights give cells 2, 3, 3, then X replaces the c and the cursor goes to 4, so the
  // path is 1, 2, 3, 3, 4 and the text "abX".
  const Case cases[] = {
      {"the sixth character leaves the cursor past the field, a seventh beeps",
       "",
       6,
       false,
       "abcdefg<Enter>",
       "abcdef",
       13,
       {1, 2, 3, 4, 5, 6, 7, 7},
       1},
      {"the same in insert mode", "", 6, true, "abcdefg<Enter>", "abcdef", 13, {1, 2, 3, 4, 5, 6, 7, 7}, 1},
      {"overwrite: a full field takes a character over any of its cells",
       "abc",
       3,
       false,
       "X<Right>Y<Enter>",
       "XbY",
       13,
       {1, 2, 3, 4},
       0},
      {"insert: a full field only beeps", "abc", 3, true, "<Right>X<Enter>", "abc", 13, {1, 2, 2}, 1},
      {"insert puts the character before the cursor", "ac", 6, true, "<Right>b<Enter>", "abc", 13, {1, 2, 3}, 0},
      {"overwrite replaces and appends", "ab", 6, false, "<Right>X<Right>Y<Enter>", "aXY", 13, {1, 2, 3, 3, 4}, 0},
      {"Right stops one cell past the text",
       "ab",
       6,
       false,
       "<Right><Right><Right><Right>X<Enter>",
       "abX",
       13,
       {1, 2, 3, 3, 3, 4},
       0},
      {"Right never passes the last cell",
       "abc",
       3,
       false,
       "<Right><Right><Right>X<Enter>",
       "abX",
       13,
       {1, 2, 3, 3, 4},
       0},
      {"Left stops at the first cell", "ab", 6, false, "<Right><Left><Left>X<Enter>", "Xb", 13, {1, 2, 1, 1, 2}, 0},
      {"Backspace at the first cell deletes the first character", "abc", 6, false, "<BS><Enter>", "bc", 13, {1, 1}, 0},
      {"Backspace after the text deletes the last character",
       "",
       6,
       false,
       "abc<BS><Enter>",
       "ab",
       13,
       {1, 2, 3, 4, 3},
       0},
      {"Del deletes under the cursor, the rest moves left",
       "abc",
       6,
       false,
       "<Right><Del><Enter>",
       "ac",
       13,
       {1, 2, 2},
       0},
      {"Ctrl+G is Del", "abc", 6, false, "<CtrlG><Enter>", "bc", 13, {1, 1}, 0},
      {"Del past the text changes nothing", "ab", 6, false, "<Right><Right><Del><Enter>", "ab", 13, {1, 2, 3, 3}, 0},
      {"F9 clears the field", "abc", 6, false, "<Right><F9>x<Enter>", "x", 13, {1, 2, 1, 2}, 0},
      {"a final blank is dropped", "", 6, false, "ab <Enter>", "ab", 13, {1, 2, 3, 4}, 0},
      {"a final accented letter is dropped", "", 6, false, "ab\x82<Enter>", "ab", 13, {1, 2, 3, 4}, 0},
      {"an accented letter before a visible one stays",
       "",
       6,
       false,
       "\x82"
       "a<Enter>",
       "\x82"
       "a",
       13,
       {1, 2, 3},
       0},
      {"a typed sharp s (225) is text and visible", "", 6, false, "a\xE1<Enter>", "a\xE1", 13, {1, 2, 3}, 0},
      {"Esc ends with 27 and keeps the text", "", 6, false, "ab<Esc>", "ab", 27, {1, 2, 3}, 0},
      {"F3 leaves text and cursor", "", 6, false, "a<F3>b<Enter>", "ab", 13, {1, 2, 2, 3}, 0},
      {"End, Alt+E, Alt+O, Ctrl+B and Ctrl+PrtSc are not text",
       "",
       6,
       false,
       "a<End><AltE><AltO><CtrlB><CtrlPrtSc>b<Enter>",
       "ab",
       13,
       {1, 2, 2, 2, 2, 2, 2, 3},
       0},
      {"Alt+X ends the editing and is not text", "", 6, false, "ab<AltX>", "ab", 243, {1, 2, 3}, 0},
      {"a typed 243 is placed and ends the editing; it is not visible",
       "",
       6,
       false,
       "ab\xF3",
       "ab",
       243,
       {1, 2, 3},
       0},
      {"a typed 226 is text",
       "",
       6,
       false,
       "\xE2"
       "a<Enter>",
       "\xE2"
       "a",
       13,
       {1, 2, 3},
       0},
      {"Tab ends", "", 6, false, "a<Tab>", "a", 9, {1, 2}, 0},
      {"F10 ends with 28", "", 6, false, "a<F10>", "a", 28, {1, 2}, 0},
      {"Ctrl+V ends with 28", "", 6, false, "a<CtrlV>", "a", 28, {1, 2}, 0},
      {"Up ends", "", 6, false, "a<Up>", "a", 251, {1, 2}, 0},
      {"Home ends", "", 6, false, "a<Home>", "a", 248, {1, 2}, 0},
      {"PgDn ends", "", 6, false, "a<PgDn>", "a", 254, {1, 2}, 0},
      {"Ins switches to insert mode in the middle of the editing",
       "ac",
       6,
       false,
       "<Right><Ins>b<Enter>",
       "abc",
       13,
       {1, 2, 2, 3},
       0},
      {"a starting text longer than the field takes no character",
       "abcdefgh",
       6,
       false,
       "X<Enter>",
       "abcdefgh",
       13,
       {1, 1},
       1},
  };
  // A new session for each case keeps moments, bells and an insert mode switched by Ins from
  // leaking into the next one.
  for (const Case& c : cases) {
    test::ProbeSession t;
    const Outcome o = Edit(t, c.initial, c.width, c.insert, c.keys);
    EXPECT_EQ(o.text, c.text) << c.name;
    EXPECT_EQ(o.key, c.key) << c.name;
    EXPECT_EQ(o.cells, c.cells) << c.name;
    EXPECT_EQ(o.bells, c.bells) << c.name;
    // The cases use widths 3 and 6, so 8 shows that the width of the finished edit does not stay
    // in the session.
    EXPECT_EQ(t.s.input.FieldWidth, 8) << c.name;
  }
}

// Left puts the cursor on the c before Enter, so the final column, after the text, shows that
// ending the edit moves it there.
TEST(FieldEditor, DrawsInReverseWhileEditingAndRedrawsInTheNormalColours) {
  test::ProbeSession t;
  const Outcome o = Edit(t, "", 6, false, "abc<Left><Enter>");
  // Before Left: the typed text in reverse, the cursor after it.
  const test::Moment& before = t.keys.moments[3];
  EXPECT_EQ(before.rows[kRow - 1].substr(kFirst - 1, 6), "abc   ");
  EXPECT_EQ(before.attr_at_cursor, kReverse);
  EXPECT_EQ(o.text, "abc");
  // Seven cells are compared, one more than the width, to catch drawing past the field.
  EXPECT_EQ(t.Row(kRow).substr(kFirst - 1, 7), "abc    ");
  // The blanks after the text must change colour too, not just the three letters.
  for (int col = kFirst; col < kFirst + 6; ++col) EXPECT_EQ(t.con.screen().At(col, kRow).attr, kNormal) << col;
  // The cursor stands after the text, the colours are the normal ones.
  EXPECT_EQ(t.con.CursorColumn(), kFirst + 3);
  EXPECT_EQ(t.con.screen().TextAttr(), kNormal);
}

TEST(FieldEditor, CharactersAreDrawnInReverseAndInsertionRedrawsTheRest) {
  test::ProbeSession t;
  Edit(t, "", 6, true, "ac<Left>b<Esc>");
  // Index 4 is the request for Esc, after b was handled. Left went from cell 3 to 2 and the
  // insertion moved on to 3, column 22, where the shifted c now stands.
  const test::Moment& after_b = t.keys.moments[4];
  EXPECT_EQ(after_b.rows[kRow - 1].substr(kFirst - 1, 6), "abc   ");
  EXPECT_EQ(after_b.col, kFirst + 2);
  EXPECT_EQ(after_b.attr_at_cursor, kReverse);
}

TEST(FieldEditor, DeletionRedrawsTheRestAndBlanksTheOldEnd) {
  test::ProbeSession t;
  // WriteDirect takes the row before the column, MoveCursor the column before the row.
  t.con.WriteDirect("abcd", kRow, kFirst, kReverse);  // the caller showed the starting text
  Edit(t, "abcd", 6, false, "<Right><Del><Enter>");
  // The request for Enter, after Del. The cursor stays on cell 2, and the fourth cell, which held
  // the d, must be blank.
  const test::Moment& after_del = t.keys.moments[2];
  EXPECT_EQ(after_del.rows[kRow - 1].substr(kFirst - 1, 6), "acd   ");
  EXPECT_EQ(after_del.col, kFirst + 1);
}

TEST(FieldEditor, TheMacroCharactersOfCommandKeysAreNotTextButTheirBytesAre) {
  test::ProbeSession t;
  // The second 245 stands for Alt+O ("@" in the file); the first is the
  // character 245.
  t.s.input.MacroQueue =
      "a\xF5"
      "b\xF5"
      "c";
  // Positions count from 0 in the queue: a, 245, b, 245, c, so 3 marks the second 245 alone. The
  // mark, not the byte value, decides whether it is a command or text.
  t.s.input.MacroCommandKeys.set(3);
  const Outcome o = Edit(t, "", 8, false, "<Enter>");
  EXPECT_EQ(o.text,
            "a\xF5"
            "bc");
}

TEST(FieldEditor, AltFAndAltPSwitchTheOutputAndAreNotText) {
  test::ProbeSession t;
  t.s.settings.DataDrive = 'C';
  OpenReportOutput(t.s);
  const Outcome o = Edit(t, "", 6, false, "a<AltF>b<AltP>c<Enter>");
  EXPECT_EQ(o.text, "abc");
  // Each switch leaves the cursor where it was, hence the repeated 2 and 3.
  EXPECT_EQ(o.cells, (std::vector<int>{1, 2, 2, 3, 3, 4}));
  EXPECT_TRUE(t.s.output.PrinterOutput);  // Alt+F, then Alt+P
  // Switching to the printer turned the file output off, though the file from the first switch
  // remains.
  EXPECT_FALSE(t.s.output.FileOutput);
  EXPECT_TRUE(t.dir.Exists("TEXT.MX"));
  EXPECT_EQ(t.keys.slept_ms, 1000);  // both indicators
  // The field goes on in reverse after the indicator came and went.
  EXPECT_EQ(t.keys.moments[4].attr_at_cursor, kReverse);
  EndReportOutput(t.s);
}

// Unlike Alt+F above, the typed byte does two things at once: it enters the text and it switches
// the output.
TEST(FieldEditor, ATypedCharacter241IsTextAndSwitchesTheFileOutputAsItsCodeSays) {
  test::ProbeSession t;
  t.s.settings.DataDrive = 'C';
  OpenReportOutput(t.s);
  const Outcome o = Edit(t, "", 6, false,
                         "\xF1"
                         "a<Enter>");
  EXPECT_EQ(o.text,
            "\xF1"
            "a");
  EXPECT_TRUE(t.s.output.FileOutput);
  EndReportOutput(t.s);
}

}  // namespace
}  // namespace korvex
