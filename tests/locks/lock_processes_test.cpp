// The job lock between processes: another run of this workstation (same
// initials) that is alive is waited for, one that ended without releasing is
// not, and a run ended by SIGTERM or SIGHUP gives back a lock that guards
// nothing yet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

#include "console/terminal.h"
#include "locks/lock_files.h"
#include "support/session.h"

namespace korvex {
namespace {

using test::Bytes;

// A child process and two pipes, one byte at a time each way.
class Child {
 public:
  template <class Run>
  explicit Child(Run run) {
    if (pipe(to_child_.data()) != 0 || pipe(to_test_.data()) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      close(to_child_[1]);
      close(to_test_[0]);
      run(*this);
      _exit(0);
    }
    close(to_child_[0]);
    close(to_test_[1]);
  }
  ~Child() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }

  // In the child.
  void Tell(char c) const {
    if (write(to_test_[1], &c, 1) != 1) _exit(20);
  }
  char Heard() const {
    char c = 0;
    return read(to_child_[0], &c, 1) == 1 ? c : 0;
  }

  // In the test.
  void Send(char c) const { ASSERT_EQ(write(to_child_[1], &c, 1), 1); }
  char Receive() const {
    char c = 0;
    return read(to_test_[0], &c, 1) == 1 ? c : 0;
  }
  void Signal(int sig) const { kill(pid_, sig); }
  // The wait status.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    return status;
  }

 private:
  pid_t pid_ = -1;
  std::array<int, 2> to_child_{};
  std::array<int, 2> to_test_{};
  bool ended_ = false;
};

void MultiUser(SessionState& s) {
  s.settings.MultiUser = true;
  s.settings.LockDrive = 'C';
  s.locks.UserInitials = "JD";
}

// Another run of this workstation, on the same directory, with no keys.
struct OtherRun {
  explicit OtherRun(const std::string& dir) : dos(dir) { MultiUser(s); }
  dos::Dos dos;
  console::ScriptedKeyboard keys;
  console::Console con{keys};
  SessionState s{dos, con};
};

// Takes the lock, says so, and releases it when told to.
void HoldingRun(const std::string& dir, const Child& me) {
  OtherRun run(dir);
  TakeLock(run.s, "TX");
  me.Tell(run.s.locks.LockBusy ? 'b' : 'h');
  if (me.Heard() == 'r') ReleaseLock(run.s, "TX");
}

TEST(LockProcesses, ALiveRunWithTheSameInitialsIsWaitedForLikeAnyOtherHolder) {
  test::TestSession t;
  MultiUser(t.s);
  Child other([&](const Child& me) { HoldingRun(t.dir.path(), me); });
  ASSERT_EQ(other.Receive(), 'h');
  TryLock(t.s, "TX");
  EXPECT_TRUE(t.s.locks.LockBusy);
  EXPECT_EQ(t.s.locks.LockOwner.view(), "JD");
  ReleaseLock(t.s, "TX");  // not this run's: nothing happens
  EXPECT_EQ(t.dir.Read("TX.LOK"), Bytes({'J', 'D'}));
  // The other run ends normally after two busy passes of this one.
  std::string shown;
  // The other run ends normally after two busy passes of this one; a key
  // due long after keeps the input open meanwhile.
  t.keys.Type("q", 3600 * 1000);
  t.keys.on_sleep = [&](int) {
    if (t.keys.Sleeps() == 4) {
      shown = t.Trimmed(25);
      other.Send('r');
      other.Wait();
    }
  };
  TakeLock(t.s, "TX");
  EXPECT_FALSE(t.s.locks.LockBusy);
  EXPECT_EQ(t.keys.Sleeps(), 4);
  EXPECT_EQ(t.con.screen().TakeBells(), 2);
  EXPECT_EQ(shown, "Waiting on JD -- press ESC to abort");
  EXPECT_EQ(t.dir.Read("TX.LOK"), Bytes({'J', 'D'}));
  ReleaseLock(t.s, "TX");
  EXPECT_FALSE(t.dir.Exists("TX.LOK"));
}

TEST(LockProcesses, ALockFileOfTheseInitialsThatNoLiveRunHoldsIsTakenAtOnce) {
  test::TestSession t;
  MultiUser(t.s);
  {
    Child other([&](const Child& me) { HoldingRun(t.dir.path(), me); });
    ASSERT_EQ(other.Receive(), 'h');
    other.Signal(SIGKILL);  // a run that did not end normally
    other.Wait();
  }
  ASSERT_EQ(t.dir.Read("TX.LOK"), Bytes({'J', 'D'}));
  TakeLock(t.s, "TX");
  EXPECT_FALSE(t.s.locks.LockBusy);
  EXPECT_EQ(t.keys.Sleeps(), 0);
  EXPECT_EQ(t.con.screen().TakeBells(), 0);
  // Now this run's: another run of these initials waits for it.
  Child next([&](const Child& me) {
    OtherRun run(t.dir.path());
    TryLock(run.s, "TX");
    me.Tell(run.s.locks.LockBusy ? 'b' : 'h');
  });
  EXPECT_EQ(next.Receive(), 'b');
  ReleaseLock(t.s, "TX");
  EXPECT_FALSE(t.dir.Exists("TX.LOK"));
}

// A run of the program's real parts with its standard input and output away
// from the test's terminal: it takes the lock, does its work, says so and
// waits for the signal.
void SignalledRun(const std::string& dir, void (*work)(RecordFile&), const Child& me) {
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dos::Dos dos(dir);
  std::string error;
  auto platform = console::PlatformConsole::Start(error);
  if (!platform) _exit(10);
  dos.ServeSignals();
  platform->OnSignals(&dos::NoteTerminationSignal, &dos::AtFatalSignal);
  SessionState s(dos, platform->console());
  MultiUser(s);
  TakeLock(s, "TX");
  RecordFile file(dos);
  file.Bind("C:E.QDF");
  work(file);
  me.Tell(s.locks.LockBusy ? 'b' : 'h');
  // The first termination signal is only noted; the second ends the process.
  while (platform->TerminationSignal() == 0) pause();
  me.Tell('n');
  for (;;) pause();
}

TEST(LockProcesses, ASecondTerminationSignalEndsAtOnceAndReleasesTheLockUntilADataFileHasBeenChanged) {
  struct Case {
    const char* what;
    int sig;
    void (*work)(RecordFile& file);
    bool replaced;  // another workstation broke the lock and took it
    bool stays;
  };
  const Case cases[] = {
      {"nothing", SIGTERM, [](RecordFile&) {}, false, false},
      {"nothing", SIGHUP, [](RecordFile&) {}, false, false},
      {"a record read", SIGHUP,
       [](RecordFile& f) {
         Bytes rec(3);
         f.Open(3);
         f.Read(rec);
       },
       false, false},
      {"a record written", SIGTERM,
       [](RecordFile& f) {
         Bytes rec(3, 9);
         f.Open(3);
         f.Write(rec);
       },
       false, true},
      {"a file created", SIGHUP,
       [](RecordFile& f) {
         f.Bind("C:CLNT.$$$");
         f.Create(3);
       },
       false, true},
      {"nothing, lock retaken", SIGTERM, [](RecordFile&) {}, true, true},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.Write("E.QDF", Bytes{1, 2, 3, 4, 5, 6});
    Child run([&](const Child& me) { SignalledRun(dir.path(), c.work, me); });
    ASSERT_EQ(run.Receive(), 'h') << c.what;
    if (c.replaced) {
      std::filesystem::remove(dir.File("TX.LOK"));
      dir.Write("TX.LOK", "ABC");
    }
    run.Signal(c.sig);
    ASSERT_EQ(run.Receive(), 'n') << c.what;
    run.Signal(c.sig);
    const int status = run.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << c.what;
    EXPECT_EQ(dir.Exists("TX.LOK"), c.stays) << c.what << ", signal " << c.sig;
    if (c.replaced) {
      EXPECT_EQ(dir.Read("TX.LOK"), Bytes({'A', 'B', 'C'}));
    }
  }
}

}  // namespace
}  // namespace korvex
