/*
 * Runs RunMacro on small files written into the session's test directory and compares what it
 * leaves in MacroQueue and MacroCommandKeys. One test then draws the queue through GetKey and
 * DispatchHotKeys, as typed keys would be; others inject faults into the DOS layer to pin down how
 * much is read and what a failed read does.
 */
#include "ui/macros.h"

#include <gtest/gtest.h>

#include <string>

#include "common/run_time_stop.h"
#include "support/session.h"
#include "ui/key_dispatch.h"
#include "ui/keys.h"

namespace korvex {
namespace {

std::string Queue(const SessionState& s) { return s.input.MacroQueue.str(); }

TEST(Macros, FilesAndTheQueueTheyGive) {
  struct Case {
    const char* name;
    std::string file;
    std::string queue;
  };
  // The explicit lengths keep std::string from stopping at a zero byte, and the Ctrl+Z text is
  // split in two because c and d would otherwise be read as further hex digits.
  const Case cases[] = {
      {"letters and a tilde with a line end", "abc~\r\n", "abc\r"},
      {"the translation table", "~!>:;|@", "\x0D\x1B\x1C\xF9\xF1\xF6\xF5"},
      {"line ends and slashes are skipped", "a\r\nb/c\nd\re", "abcde"},
      {"an underscore stays for GetKey", "a_b", "a_b"},
      {"other bytes are their own codes", std::string("\x01\xE1\xF1 Z", 5), std::string("\x01\xE1\xF1 Z", 5)},
      {"a zero byte is a key too", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"Ctrl+Z ends the file",
       "ab\x1A"
       "cd",
       "ab"},
      {"a 200-character file fills the queue with its first 160", std::string(150, 'a') + std::string(50, 'b'),
       std::string(150, 'a') + std::string(10, 'b')},
      {"skipped characters do not count towards the 255", std::string(300, '\n') + "xyz", "xyz"},
      {"an empty file", "", ""},
  };
  for (const Case& c : cases) {
    test::TestSession t;
    t.dir.Write("KEYS.MAC", c.file);
    // With old keys queued, the rows that expect "" show that they are replaced and not added to.
    t.s.input.MacroQueue = "old";
    RunMacro(t.s, "KEYS.MAC");
    EXPECT_EQ(Queue(t.s), c.queue) << c.name;
  }
}

TEST(Macros, OnlyTheTranslatedCharactersAreCommandKeys) {
  test::TestSession t;
  t.dir.Write("K", "a;\xF1@\xF5~");
  RunMacro(t.s, "K");
  const auto& bits = t.s.input.MacroCommandKeys;
  EXPECT_EQ(Queue(t.s), "a\xF1\xF1\xF5\xF5\r");
  // to_string puts the highest position first, so the last six digits read backwards: ~ at 6, @ at
  // 4 and ; at 2 are marked, while the raw \xF5 and \xF1 bytes at 5 and 3 are not.
  EXPECT_EQ(bits.to_string().substr(160 - 6), "101010");  // positions 6 to 1
}

TEST(Macros, AFileOfLettersAndATildeTypesThemAndEnter) {
  test::TestSession t;
  t.dir.Write("abc.key", "abc~\r\n");  // found whatever the case of its name
  RunMacro(t.s, "ABC.KEY");
  std::string got;
  for (int i = 0; i < 4; ++i) {
    GetKey(t.s);
    DispatchHotKeys(t.s);
    got += static_cast<char>(t.s.input.CurrentKey);
  }
  EXPECT_EQ(got, "abc\r");
}

TEST(Macros, TheNameIsCutTo14Characters) {
  test::TestSession t;
  t.dir.Write("ABCDEFGHIJKLMN", "x");
  RunMacro(t.s, "ABCDEFGHIJKLMNOP.MAC");
  EXPECT_EQ(Queue(t.s), "x");
  test::TestSession u;
  u.dir.Write("ABCDEFGHIJKLMNOP.MAC", "x");  // only the full name exists
  u.s.input.MacroQueue = "old";
  RunMacro(u.s, "ABCDEFGHIJKLMNOP.MAC");
  EXPECT_EQ(Queue(u.s), "");
}

TEST(Macros, AMissingFileEmptiesTheQueueWithoutAMessage) {
  test::TestSession t;
  t.s.input.MacroQueue = "old";
  // A bit set beforehand lets none() prove that the flags are cleared along with the queue.
  t.s.input.MacroCommandKeys.set(0);
  RunMacro(t.s, "NONE.MAC");
  EXPECT_EQ(Queue(t.s), "");
  EXPECT_TRUE(t.s.input.MacroCommandKeys.none());
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(t.Trimmed(row), "") << row;
}

TEST(Macros, ReadingStopsAfter255DeliveredCharacters) {
  test::TestSession t;
  t.dir.Write("LONG", std::string(600, 'k'));  // more than one buffer of the reader
  // Open, one read, close: a second read would meet the fault.
  t.dos.InjectFault(4, dos::kDiskReadError);
  RunMacro(t.s, "LONG");
  EXPECT_TRUE(t.dos.FaultArmed());
  // Of the 255 characters delivered the queue keeps 160; the other 95 are dropped.
  EXPECT_EQ(Queue(t.s), std::string(160, 'k'));
}

TEST(Macros, AFailedReadStopsTheProgram) {
  test::TestSession t;
  t.dir.Write("K", "abc");
  // The open is the first operation, so the second is the read.
  t.dos.InjectFault(2, dos::kAccessDenied);
  try {
    RunMacro(t.s, "K");
    FAIL() << "no stop";
  } catch (const RunTimeStop& stop) {
    EXPECT_EQ(stop.code, dos::kAccessDenied);
  }
}

}  // namespace
}  // namespace korvex
