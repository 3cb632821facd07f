// Sixteen processes, each a workstation with its own initials, take and
// release the job lock on one directory two hundred times each. Each notes
// in a shared log when its hold begins and ends, with the time: no hold may
// overlap another, every process ends (none waits on after the last holder
// has gone), the lock passes on soon after each release, and no lock file is
// left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "locks/lock_files.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

// No keys ever; a pause is a short real sleep, so that waiting a second for
// another holder takes ten milliseconds.
class QuickIdleKeyboard : public console::Keyboard {
 public:
  void Poll() override {}
  void Wait() override { SetEnded(); }
  void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::microseconds(ms * 10)); }
};

// Microseconds on the clock that every process shares.
long long Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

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
    Note(log, initials + " in " + std::to_string(Now()) + "\n");
    // Inside the hold the lock file names this workstation.
    std::ifstream lock(dir + "/TX.LOK");
    std::string owner;
    lock >> owner;
    if (owner != initials) return 5;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    Note(log, initials + " out " + std::to_string(Now()) + "\n");
    ReleaseLock(s, "TX");
  }
  close(log);
  return 0;
}

TEST(LockContention, NoTwoWorkstationsEverHoldTheLockTogether) {
  test::TempDir dir;
  dir.Write("holds.log", "");
  constexpr int kWorkstations = 16;
  constexpr int kRounds = 200;
  // Far longer than the whole run needs; a process still waiting then waits
  // for a lock that nobody holds.
  constexpr auto kLimit = std::chrono::seconds(60);
  // A waiter looks again every ten milliseconds here.
  constexpr long long kLongestHandOverUs = 2000000;
  std::vector<pid_t> children;
  for (int w = 0; w < kWorkstations; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(Workstation(dir.path(), "W" + std::to_string(w), kRounds));
    children.push_back(pid);
  }
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  for (pid_t pid : children) {
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "a workstation was still waiting for the lock";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  std::ifstream log(dir.File("holds.log"));
  std::string who, what, holder;
  long long at = 0, released = 0, longest = 0;
  int holds = 0;
  while (log >> who >> what >> at) {
    if (what == "in") {
      ASSERT_EQ(holder, "") << who << " entered while " << holder << " held the lock";
      holder = who;
      if (released > 0) longest = std::max(longest, at - released);
      ++holds;
    } else {
      ASSERT_EQ(holder, who);
      holder.clear();
      released = at;
    }
  }
  EXPECT_EQ(holder, "");
  EXPECT_EQ(holds, kWorkstations * kRounds);
  EXPECT_LT(longest, kLongestHandOverUs) << "the lock lay free this long while workstations waited";
  std::printf("%d holds; the longest hand-over took %lld us\n", holds, longest);
  EXPECT_FALSE(dir.Exists("TX.LOK"));
}

}  // namespace
}  // namespace korvex
