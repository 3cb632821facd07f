// A lock broken at another workstation (Ctrl+F) while this run holds it: the
// run stops with 75 at the next check (before a pass, before mode C replaces
// the client file, or as the console draws and polls), changes nothing more
// and leaves the lock file, the other's or none, alone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/run_time_stop.h"
#include "shell/program.h"
#include "support/change_runs.h"
#include "support/client_list.h"
#include "support/entry_database_builder.h"
#include "support/settings_file.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

// Clocks for the console's watch: one that stands still, so that only the
// jobs' own checks look at the lock after the first, and one that moves
// 100 ms at every look, so that every draw and poll checks.
console::Console::Clock::time_point Still() { return {}; }
console::Console::Clock::time_point g_moving{};
console::Console::Clock::time_point Moving() { return g_moving += console::Console::kWatchInterval; }

struct Case {
  const char* name;
  char mode;
  bool console_checks;  // the moving clock
  const char* cue;      // the message at which the other workstation breaks the lock
  bool taken;           // it takes the lock at once (ZZ), or only deletes the file
  bool copy_left;       // CLNT.$$$ was written before the stop
};

TEST(BrokenLock, TheHolderStopsWith75AndChangesNothingMore) {
  const Case cases[] = {
      {"C: during the sort, seen by the console", 'C', true, "Alphabetizing", true, false},
      {"C: during the sort, seen before the rewrite", 'C', false, "Alphabetizing", true, false},
      {"C: during the rewrite, seen before the index and the rename", 'C', false, "1   Writing", true, true},
      {"C: deleted during the rewrite", 'C', false, "1   Writing", false, true},
      {"S: between the questions, seen before the Log pass", 'S', false, "ARE YOU SURE", true, false},
      {"S: between the questions, seen by the console", 'S', true, "ARE YOU SURE", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientFolder f(SmallClientList());
    f.dir.Write(kClientIndexFile, SmallClientList().Index());
    SettingsFile{.lock_drive = 'C', .multi_user = 1}.WriteTo(f.dir);
    EntryDatabaseBuilder b(4);
    b.Primary(1, 9).InUse(1);  // a link that mode S would erase
    b.WriteTo(f.dir, EntryDb::Log);
    b.WriteTo(f.dir, EntryDb::Schedule);
    const Files before = FilesIn(f.dir);

    ClientSession t(f.dir.path(), true);
    t.s.locks.UserInitials = "JD";
    t.con.SetWatchClock(c.console_checks ? &Moving : &Still);
    const auto breaks = [&] {
      ASSERT_EQ(f.dir.Read("TX.LOK"), Bytes({'J', 'D'}));
      fs::remove(f.dir.File("TX.LOK"));
      if (c.taken) f.dir.Write("TX.LOK", "ZZ");
    };
    if (c.mode == 'S') t.keys.OnMessage("Do you wish", {CuedKeyboard::Char('y')});
    t.keys.OnMessage(c.cue, c.mode == 'S' ? std::vector{CuedKeyboard::Char('y')} : std::vector<console::Key>{}, breaks);
    int code = 0;
    std::string line;
    try {
      ProgramEntry(t.s, c.mode);
    } catch (const RunTimeStop& stop) {
      code = stop.code;
      line = StopLine(t.dos, stop);
    }
    EXPECT_TRUE(t.keys.AllMet());
    EXPECT_EQ(code, 75);
    EXPECT_EQ(line, "korvex: C:TX.LOK (" + f.dir.File("TX.LOK") +
                        "): hold the lock: the lock was broken: its file is gone or another's");
    EXPECT_EQ(t.Messages().back(), "The lock was broken at another workstation -- stopped");
    Files after = FilesIn(f.dir);
    if (c.taken) {
      EXPECT_EQ(after["TX.LOK"], Bytes({'Z', 'Z'}));
    } else {
      EXPECT_EQ(after.count("TX.LOK"), 0u);
    }
    after.erase("TX.LOK");
    EXPECT_EQ(after.erase(std::string(kTempFile)), c.copy_left ? 1u : 0u);
    EXPECT_TRUE(after == before);
    EXPECT_TRUE(t.dos.HeldLockName().empty());
  }
}

}  // namespace
}  // namespace korvex::test
