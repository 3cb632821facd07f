// The command interpreter and the print spooler, with real shells and real
// commands in a temporary directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "dos/dos.h"
#include "support/temp_dir.h"

namespace korvex::dos {
namespace {

struct ProgramsTest : ::testing::Test {
  test::TempDir dir;
  Dos dos{dir.path()};
  std::string Text(const char* name) const {
    const test::Bytes b = dir.Read(name);
    return std::string(b.begin(), b.end());
  }
};

// SHELL as a test sets it, put back afterwards.
class ShellIs {
 public:
  explicit ShellIs(const char* shell) {
    if (const char* old = getenv("SHELL")) saved_ = old, had_ = true;
    if (shell != nullptr)
      setenv("SHELL", shell, 1);
    else
      unsetenv("SHELL");
  }
  ~ShellIs() {
    if (had_)
      setenv("SHELL", saved_.c_str(), 1);
    else
      unsetenv("SHELL");
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST_F(ProgramsTest, TheCommandRunsThroughTheUsersShellInTheCurrentDirectory) {
  {
    // A shell of our own that notes its name, then runs the command as sh.
    dir.Write("myshell", "#!/bin/sh\necho myshell > used.txt\nexec /bin/sh \"$@\"\n");
    std::filesystem::permissions(dir.File("myshell"), std::filesystem::perms::owner_all);
    ShellIs shell(dir.File("myshell").c_str());
    EXPECT_EQ(dos.RunCommand("echo made > made.txt"), kOk);
  }
  EXPECT_EQ(Text("used.txt"), "myshell\n");
  EXPECT_EQ(Text("made.txt"), "made\n");
}

TEST_F(ProgramsTest, WithoutShellTheCommandRunsThroughBinSh) {
  ShellIs shell(nullptr);
  EXPECT_EQ(dos.RunCommand("echo $0 > which.txt"), kOk);
  EXPECT_EQ(Text("which.txt"), "/bin/sh\n");
}

TEST_F(ProgramsTest, AShellThatCannotStartShowsNothingAndReturns) {
  ShellIs shell("/nonexistent/shell");
  EXPECT_EQ(dos.RunCommand("echo x > x.txt"), kOk);
  EXPECT_FALSE(dir.Exists("x.txt"));
}

TEST_F(ProgramsTest, TheCommandGetsTheUsualSignalDispositions) {
  // This process ignores SIGPIPE, as the program does; a pipeline in the
  // command must still end its writer by SIGPIPE, not with an error.
  signal(SIGPIPE, SIG_IGN);
  ShellIs shell("/bin/sh");
  EXPECT_EQ(dos.RunCommand("yes 2>err.txt | head -n 1 > out.txt"), kOk);
  signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(Text("out.txt"), "y\n");
  EXPECT_EQ(Text("err.txt"), "");
}

TEST_F(ProgramsTest, TheSpoolerGetsTheWholeJobOnItsInput) {
  dos.SetPrinterCommand("cat > printed.txt");
  std::string job;
  for (int i = 0; i < 20000; ++i) job += "line " + std::to_string(i) + "\r\n";
  std::string reason;
  EXPECT_EQ(dos.Print(job, reason), kOk);
  EXPECT_EQ(reason, "");
  EXPECT_EQ(Text("printed.txt"), job);
}

TEST_F(ProgramsTest, ASpoolerThatRefusesTellsWhy) {
  struct Case {
    const char* command;
    const char* reason;
  };
  const Case cases[] = {
      {"echo 'lp: no default destination' >&2; exit 1", "lp: no default destination"},
      {"exit 3", "the printer command ended with status 3"},
      {"kill -9 $$", "the printer command was ended by signal 9"},
      {"/nonexistent/lp", "/nonexistent/lp"},  // the shell's "not found", as it words it
  };
  for (const Case& c : cases) {
    dos.SetPrinterCommand(c.command);
    std::string reason;
    EXPECT_NE(dos.Print("text\r\n", reason), kOk) << c.command;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.command << ": " << reason;
  }
}

TEST_F(ProgramsTest, ASpoolerThatEndsWithoutReadingNeitherBlocksNorKills) {
  // A job far larger than a pipe holds; with a pipe the writer would block
  // or meet SIGPIPE (not ignored in this test).
  dos.SetPrinterCommand("true");
  std::string reason;
  EXPECT_EQ(dos.Print(std::string(4 << 20, 'x'), reason), kOk);
}

TEST_F(ProgramsTest, ASpoolerStillAtWorkIsLeftToFinish) {
  // The spooler holds the job until the test lets it go, long after Print
  // stopped waiting: 5000 ms of a clock that moves only while Print pauses.
  dos.SetPrinterCommand("while [ ! -e go ]; do sleep 0.01; done; cat > late.txt");
  std::int64_t clock_ms = 0;
  int looks = 0;
  dos.SetWaitClock({.now_ms = [&] { return clock_ms; },
                    .pause =
                        [&](int ms) {
                          clock_ms += ms;
                          ++looks;
                        }});
  std::string reason;
  EXPECT_EQ(dos.Print("late job", reason), kOk);
  EXPECT_EQ(clock_ms, 5000);
  EXPECT_EQ(looks, 1000);
  EXPECT_EQ(reason, "");
  EXPECT_FALSE(dir.Exists("late.txt"));
  // Let go, the spooler still has the whole job in its input.
  dir.Write("go", "");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Text("late.txt") != "late job" && std::chrono::steady_clock::now() < deadline) usleep(10000);
  EXPECT_EQ(Text("late.txt"), "late job");
}

TEST_F(ProgramsTest, WithProgramsOffNothingRuns) {
  dos.SetProgramsAllowed(false);
  dos.SetPrinterCommand("cat > printed.txt");
  std::string reason;
  EXPECT_EQ(dos.Print("text", reason), kAccessDenied);
  EXPECT_EQ(reason, "running programs is switched off");
  EXPECT_EQ(dos.RunCommand("echo x > x.txt"), kAccessDenied);
  EXPECT_FALSE(dir.Exists("printed.txt"));
  EXPECT_FALSE(dir.Exists("x.txt"));
}

}  // namespace
}  // namespace korvex::dos
