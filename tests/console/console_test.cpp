#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "common/run_time_stop.h"

namespace korvex::console {
namespace {

std::string Row(const Console& c, int row) {
  char buf[Screen::kCols];
  std::string r(c.screen().RowText(row, buf));
  // On a blank row find_last_not_of returns npos, and adding 1 wraps it to 0, so the whole row is
  // erased and the result is empty.
  r.erase(r.find_last_not_of(' ') + 1);
  return r;
}

// Counts what a display is asked to show.
struct CountingDisplay : Display {
  int shows = 0;
  int bells = 0;
  void Show(const Screen&, int b) override {
    ++shows;
    bells += b;
  }
};

// The watch's clock: a test moves it by hand.
Console::Clock::time_point g_watch_now{};
Console::Clock::time_point WatchNow() { return g_watch_now; }

// Counts its checks; writes on the screen from inside one when asked.
struct CountingWatch : Watch {
  Console* con = nullptr;
  int checks = 0;
  void Check() override {
    ++checks;
    if (con != nullptr) con->Write("checked ");  // does not call the watch again
  }
};

// The watch is called as the console draws and polls, on its first chance
// at once and then at most once every 100 ms of its clock; unset, never.
TEST(Console, TheWatchIsCalledAsItDrawsAndPollsAtMostEvery100Ms) {
  ScriptedKeyboard keys;
  keys.Type("k", 1000000);  // keeps the input open
  Console con(keys);
  con.SetWatchClock(&WatchNow);
  CountingWatch watch;
  watch.con = &con;
  con.SetWatch(&watch);
  struct Step {
    int advance_ms;
    int checks;
  } const steps[] = {{0, 1}, {0, 1}, {99, 1}, {1, 2}, {50, 2}, {50, 3}, {1000, 4}};
  for (const Step& step : steps) {
    g_watch_now += std::chrono::milliseconds(step.advance_ms);
    con.Write("x");
    EXPECT_EQ(watch.checks, step.checks) << step.advance_ms;
  }
  g_watch_now += std::chrono::milliseconds(100);
  con.WriteDirect("y", 25, 1, 0x70);  // a direct write is drawn too
  EXPECT_EQ(watch.checks, 5);
  g_watch_now += std::chrono::milliseconds(100);
  EXPECT_FALSE(con.KeyWaiting());  // a poll for keys
  EXPECT_EQ(watch.checks, 6);
  con.SetWatch(nullptr);
  g_watch_now += std::chrono::milliseconds(1000);
  con.Write("z");
  EXPECT_EQ(watch.checks, 6);
}

TEST(Console, AKeyWithoutACharacterGivesZeroThenItsScanCode) {
  ScriptedKeyboard keys;
  keys.Type("a").Press(59).Type("\r");
  Console con(keys);
  EXPECT_TRUE(con.KeyWaiting());
  EXPECT_EQ(con.ReadKeyCode(), 'a');
  EXPECT_EQ(con.ReadKeyCode(), 0);
  EXPECT_TRUE(con.KeyWaiting());  // the scan code half is waiting
  EXPECT_EQ(con.ReadKeyCode(), 59);
  EXPECT_EQ(con.ReadKeyCode(), 13);
  EXPECT_FALSE(con.KeyWaiting());
}

TEST(Console, KeysArriveWhenTheirTimeHasCome) {
  ScriptedKeyboard keys;
  keys.Type("x", 3000);
  Console con(keys);
  EXPECT_FALSE(con.KeyWaiting());
  con.Pause(1000);
  EXPECT_FALSE(con.KeyWaiting());
  // The two pauses add up to 3000, the key's exact arrival time, so a key counts as waiting at
  // that moment and not just after it.
  con.Pause(2000);
  EXPECT_TRUE(con.KeyWaiting());
  EXPECT_EQ(keys.Now(), 3000);
}

TEST(Console, CtrlBreakDiscardsKeysWritesCaretCAndEndsWith255) {
  ScriptedKeyboard keys;
  // The break is queued behind three keys, yet the first read reports it and the keys are dropped.
  keys.Type("yyy").Break();
  Console con(keys);
  con.screen().Write("abc");
  try {
    con.ReadKeyCode();
    FAIL() << "no break";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 255);
  }
  EXPECT_EQ(Row(con, 1), "abc^C");
  EXPECT_FALSE(keys.HasKey());
  EXPECT_EQ(con.CursorRow(), 2);
  EXPECT_EQ(con.CursorColumn(), 1);
}

TEST(Console, CtrlBreakIsSeenByTheNextWrite) {
  ScriptedKeyboard keys;
  keys.Break();
  Console con(keys);
  EXPECT_THROW(con.Write("x"), ProgramEnd);
  EXPECT_EQ(Row(con, 1), "^C");
}

TEST(Console, TheEndOfInputWhileWaitingEndsAsCtrlBreak) {
  ScriptedKeyboard keys;
  keys.Type("n");
  Console con(keys);
  EXPECT_EQ(con.ReadKeyCode(), 'n');
  try {
    con.ReadKeyCode();
    FAIL() << "no end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 255);
  }
  EXPECT_EQ(Row(con, 1), "^C");
}

TEST(Console, ReadLineEchoesUpToItsCapacityAndErasesWithBackSpace) {
  ScriptedKeyboard keys;
  // The back space removes x, key 72 has no character and adds nothing, and the rest is cut at
  // eight characters: "dir" plus " /w a".
  keys.Type("dirx\b").Press(72).Type(" /w and more\r");
  Console con(keys);
  con.Write("DOS command: ");
  EXPECT_EQ(con.ReadLine(8), "dir /w a");
  EXPECT_EQ(Row(con, 1), "DOS command: dir /w a");
  EXPECT_EQ(con.CursorRow(), 2);
}

TEST(Console, DrawsWhenWaitingAndPausingButNotForEveryWrite) {
  ScriptedKeyboard keys;
  keys.Type("k");
  CountingDisplay display;
  Console con(keys, &display);
  for (int i = 0; i < 10000; ++i) con.WriteDirect(std::to_string(i), 25, 28, 0x70);
  EXPECT_LT(display.shows, 100);  // the frame limit keeps this to a few draws
  const int before = display.shows;
  con.ReadKeyCode();
  EXPECT_GT(display.shows, before);
  const int again = display.shows;
  con.StartTone(200);
  con.Pause(10);
  // The tone rings no bell by itself; the display gets it with a later draw, here the one made by
  // the pause.
  EXPECT_GT(display.shows, again);
  EXPECT_EQ(display.bells, 1);
  con.StartTone(18);  // too low to sound
  con.Flush();
  EXPECT_EQ(display.bells, 1);
}

}  // namespace
}  // namespace korvex::console
