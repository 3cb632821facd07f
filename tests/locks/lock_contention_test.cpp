// Several processes, each a workstation with its own initials, take and
// release the job lock on one directory many times. Each notes in a shared
// log when its hold begins and ends; no hold may overlap another.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "locks/lock_files.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

// No keys ever; a pause is a short real sleep, so that waiting for another
// holder takes a millisecond instead of a second.
class QuickIdleKeyboard : public console::Keyboard {
 public:
  void Poll() override {}
  void Wait() override { SetEnded(); }
  void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::microseconds(ms * 100)); }
};

void Note(int fd, const std::string& line) {
  // One write with O_APPEND: lines of different processes never mix.
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
}

int Workstation(const std::string& dir, const std::string& initials, int rounds) {
  dos::Dos dos(dir);
  QuickIdleKeyboard keys;
  console::Console con(keys);
  SessionState s(dos, con);
  s.settings.MultiUser = true;
  s.settings.LockDrive = 'L';
  s.locks.UserInitials = initials;
  const int log = open((dir + "/holds.log").c_str(), O_WRONLY | O_APPEND);
  if (log < 0) return 2;
  for (int i = 0; i < rounds; ++i) {
    TakeLock(s, "TX");
    if (s.locks.LockBusy) return 4;
    Note(log, initials + " in\n");
    // Inside the hold the lock file names this workstation.
    std::ifstream lock(dir + "/TX.LOK");
    std::string owner;
    lock >> owner;
    if (owner != initials) return 5;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    Note(log, initials + " out\n");
    ReleaseLock(s, "TX");
  }
  close(log);
  return 0;
}

TEST(LockContention, NoTwoWorkstationsEverHoldTheLockTogether) {
  test::TempDir dir;
  dir.Write("holds.log", "");
  constexpr int kWorkstations = 8;
  constexpr int kRounds = 40;
  std::vector<pid_t> children;
  for (int w = 0; w < kWorkstations; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(Workstation(dir.path(), "W" + std::to_string(w), kRounds));
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  std::ifstream log(dir.File("holds.log"));
  std::string who, what, holder;
  int holds = 0;
  while (log >> who >> what) {
    if (what == "in") {
      ASSERT_EQ(holder, "") << who << " entered while " << holder << " held the lock";
      holder = who;
      ++holds;
    } else {
      ASSERT_EQ(holder, who);
      holder.clear();
    }
  }
  EXPECT_EQ(holder, "");
  EXPECT_EQ(holds, kWorkstations * kRounds);
  EXPECT_FALSE(dir.Exists("TX.LOK"));
}

}  // namespace
}  // namespace korvex
