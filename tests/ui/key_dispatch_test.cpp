// The key dispatch: scan codes to internal codes, the keys it acts on
// itself, and the wait for one of a few keys.
#include "ui/key_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/session.h"
#include "ui/keys.h"

namespace korvex {
namespace {

// Every scan code of the key table and the code it gives; the keys with a
// service of their own are tested with their services.
TEST(KeyTable, EveryListedScanCodeGivesItsCode) {
  struct Case {
    const char* key;
    std::uint8_t scan, code;
  };
  const Case cases[] = {
      {"F2", 60, 0},      {"F3", 61, 247},          {"F6", 64, 28},     {"F10", 68, 28},    {"F9", 67, 25},
      {"Home", 71, 248},  {"Up", 72, 251},          {"PgUp", 73, 253},  {"Left", 75, 224},  {"Right", 77, 228},
      {"End", 79, 225},   {"Down", 80, 252},        {"PgDn", 81, 254},  {"Del", 83, 7},     {"Alt+E", 18, 226},
      {"Alt+I", 23, 246}, {"Alt+O", 24, 245},       {"Alt+P", 25, 249}, {"Alt+D", 32, 229}, {"Alt+F", 33, 241},
      {"Alt+X", 45, 243}, {"Ctrl+PrtSc", 114, 240}, {"Alt+1", 120, 0},  {"F4", 62, 0},      {"F5", 63, 0},
  };
  for (const Case& c : cases) {
    test::TestSession t;
    t.keys.Press(c.scan);
    GetKey(t.s);
    ASSERT_EQ(t.s.input.CurrentKey, 0) << c.key;
    // Alt+D's code starts the DOS command inside the dispatch itself.
    if (c.code == 229) {
      EXPECT_EQ(CodeOfScan(c.scan), c.code) << c.key;
      continue;
    }
    DispatchHotKeys(t.s);
    EXPECT_EQ(t.s.input.CurrentKey, c.code) << c.key;
  }
}

TEST(Dispatch, CharactersPassUnchangedButCtrlVAndCtrlB) {
  for (int c = 1; c < 256; ++c) {
    if (c == 229) continue;  // the DOS command
    test::TestSession t;
    t.s.input.CurrentKey = static_cast<std::uint8_t>(c);
    DispatchHotKeys(t.s);
    const int want = c == 22 ? 28 : c == 2 ? 225 : c;
    EXPECT_EQ(t.s.input.CurrentKey, want) << c;
  }
}

TEST(Dispatch, TheSecondHalfOfAKeyWithoutACharacterIsMapped) {
  test::TestSession t;
  t.keys.Press(75).Press(81);
  GetKey(t.s);
  DispatchHotKeys(t.s);
  EXPECT_EQ(t.s.input.CurrentKey, 224);
  GetKey(t.s);
  DispatchHotKeys(t.s);
  EXPECT_EQ(t.s.input.CurrentKey, 254);
}

TEST(Dispatch, InsSwitchesInsertModeAndTheCursorShape) {
  test::TestSession t;
  t.keys.Press(82).Press(82);
  GetKey(t.s);
  DispatchHotKeys(t.s);
  EXPECT_EQ(t.s.input.CurrentKey, 0);
  EXPECT_TRUE(t.s.input.InsertMode);
  EXPECT_EQ(t.con.screen().Shape(), console::kBlockCursor);
  GetKey(t.s);
  DispatchHotKeys(t.s);
  EXPECT_FALSE(t.s.input.InsertMode);
  EXPECT_EQ(t.con.screen().Shape(), console::kUnderlineCursor);
}

TEST(WaitForKeyTest, YesOrNoAcceptsEitherCaseEchoesAndIgnoresTheRest) {
  test::TestSession t;
  t.con.MoveCursor(10, 5);
  t.keys.Type("q").Press(64).Press(68).Type("\r").Type("y");
  WaitForKey(t.s, 'Y', 'N', 'N', 'N', 'N');
  EXPECT_EQ(t.s.input.CurrentKey, 'Y');
  EXPECT_EQ(t.Row(5).substr(9, 1), "Y");  // echoed where the cursor stands, which did not move
  EXPECT_EQ(t.con.CursorColumn(), 10);
}

TEST(WaitForKeyTest, EnterEscF6F10AndEveryKeyThatLeavesZero) {
  struct Case {
    const char* key;
    bool typed;
    std::uint8_t value;
    std::uint8_t want;
  };
  const Case cases[] = {{"Enter", true, 13, 13}, {"Esc", true, 27, 27}, {"F6", false, 64, 28},   {"F10", false, 68, 28},
                        {"F2", false, 60, 0},    {"F4", false, 62, 0},  {"Ctrl+V", true, 22, 28}};
  for (const Case& c : cases) {
    test::TestSession t;
    t.keys.Type("ab");
    if (c.typed)
      t.keys.Type(std::string(1, static_cast<char>(c.value)));
    else
      t.keys.Press(c.value);
    WaitForKey(t.s, 13, 27, 28, 0, 0);
    EXPECT_EQ(t.s.input.CurrentKey, c.want) << c.key;
  }
}

}  // namespace
}  // namespace korvex
