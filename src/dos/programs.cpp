// The programs the DOS layer starts: the user's command interpreter on the
// terminal, and the print spooler, which gets each print job whole as a file
// on its standard input. No pipe is involved, so a spooler that exits early
// can neither block the program nor end it with SIGPIPE.
#include "dos/programs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "dos/at_signal.h"
#include "dos/drives.h"

namespace korvex::dos {

namespace {

// How long Print waits for the spooler to take a job, looking every 5 ms.
constexpr int kSpoolerWaitMs = 5000;
constexpr int kSpoolerLookMs = 5;
constexpr int kCannotStart = 127;  // the shells' exit status for a missing command

// Signals whose dispositions this program changes; a started program gets
// them back as the system gives them.
constexpr std::array<int, 12> kChangedSignals = {SIGINT,   SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE,
                                                 SIGWINCH, SIGTERM, SIGHUP,  SIGABRT, SIGSEGV, SIGCHLD};

// In the child after fork: only async-signal-safe calls from here to exec.
void DefaultSignals() {
  for (int sig : kChangedSignals) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The parent ignores what the terminal's keys send while the command runs,
// as system(3) does, and keeps its other handlers.
class IgnoredWhileRunning {
 public:
  IgnoredWhileRunning() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &ignore, &saved_[i]);
  }
  ~IgnoredWhileRunning() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }
  IgnoredWhileRunning(const IgnoredWhileRunning&) = delete;
  IgnoredWhileRunning& operator=(const IgnoredWhileRunning&) = delete;

 private:
  static constexpr std::array<int, 4> kSignals = {SIGINT, SIGQUIT, SIGTSTP, SIGTTOU};
  std::array<struct sigaction, 4> saved_{};
};

// Waits for pid to end; a stopped command (Ctrl+Z) is continued, since
// nothing here could bring it back later. A termination signal that asks
// this program to end is passed on to the command, once, since the program
// can end only after it.
void WaitForCommand(pid_t pid, pid_t group) {
  bool passed_on = false;
  for (;;) {
    if (!passed_on && TerminationNoted() != 0) {
      passed_on = true;
      kill(group > 0 ? -group : pid, TerminationNoted());
    }
    int status = 0;
    const pid_t w = waitpid(pid, &status, WUNTRACED);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return;
    if (!WIFSTOPPED(status)) return;
    kill(group > 0 ? -group : pid, SIGCONT);
  }
}

bool WriteWhole(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The first line of what the spooler wrote to its error output, in plain
// printable characters, or what its exit status tells.
std::string SpoolerReason(int errors, int status) {
  std::array<char, 160> buf{};
  const ssize_t n = pread(errors, buf.data(), buf.size(), 0);
  std::string said;
  for (ssize_t i = 0; i < n; ++i) {
    const char c = buf[static_cast<std::size_t>(i)];
    if (c == '\n' || c == '\r') {
      if (!said.empty()) break;
      continue;
    }
    said += c >= ' ' && c <= '~' ? c : '?';
  }
  if (!said.empty()) return said;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotStart) return "the printer command cannot be started";
  if (WIFEXITED(status)) return "the printer command ended with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "the printer command was ended by signal " + std::to_string(WTERMSIG(status));
  return "the printer command failed";
}

}  // namespace

IoResult Programs::RunCommand(std::string_view line) {
  if (!programs_allowed_) return kAccessDenied;
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
  const std::string command(line);
  const std::string dir = drives_.CurrentDirectory();
  IgnoredWhileRunning ignored;
  // On a terminal where this program is in front, the command gets a process
  // group of its own in front, so Ctrl+C, Ctrl+\ and Ctrl+Z reach it alone.
  const bool own_group = isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();
  const pid_t pid = fork();
  if (pid == 0) {
    if (own_group) {
      setpgid(0, 0);
      tcsetpgrp(STDIN_FILENO, getpgrp());
    }
    DefaultSignals();
    if (chdir(dir.c_str()) != 0) _exit(kCannotStart);
    execl(shell, shell, "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(kCannotStart);
  }
  if (pid < 0) return FromErrno(errno);
  if (own_group) {
    setpgid(pid, pid);
    tcsetpgrp(STDIN_FILENO, pid);
  }
  WaitForCommand(pid, own_group ? pid : 0);
  if (own_group) tcsetpgrp(STDIN_FILENO, getpgrp());
  return kOk;
}

IoResult Programs::Print(std::string_view job, std::string& reason) {
  reason.clear();
  for (int& p : spoolers_)
    if (p > 0 && waitpid(p, nullptr, WNOHANG) != 0) p = 0;
  if (!programs_allowed_) {
    reason = "running programs is switched off";
    return kAccessDenied;
  }
  // The job and the spooler's error output are anonymous files in memory.
  const int in = memfd_create("korvex-print-job", MFD_CLOEXEC);
  const int errors = memfd_create("korvex-print-errors", MFD_CLOEXEC);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const auto close_all = [&] {
    for (int fd : {in, errors, null})
      if (fd >= 0) close(fd);
  };
  if (in < 0 || errors < 0 || null < 0 || !WriteWhole(in, job) || lseek(in, 0, SEEK_SET) != 0) {
    reason = "the print job cannot be prepared";
    close_all();
    return kGeneralFailure;
  }
  const std::string command = printer_command_;
  const std::string dir = drives_.CurrentDirectory();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // away from the terminal: the spooler cannot read keys or draw
    dup2(in, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    DefaultSignals();
    if (chdir(dir.c_str()) != 0) _exit(kCannotStart);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(kCannotStart);
  }
  if (pid < 0) {
    reason = "the printer command cannot be started";
    close_all();
    return FromErrno(errno);
  }
  const auto now_ms = [this]() -> std::int64_t {
    if (wait_clock_.now_ms) return wait_clock_.now_ms();
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  };
  const std::int64_t until = now_ms() + kSpoolerWaitMs;
  int status = 0;
  pid_t w = 0;
  while ((w = waitpid(pid, &status, WNOHANG)) == 0 && now_ms() < until) {
    if (wait_clock_.pause)
      wait_clock_.pause(kSpoolerLookMs);
    else
      usleep(kSpoolerLookMs * 1000);
  }
  IoResult result = kOk;
  if (w == 0) {
    // Still at work: it has the whole job in its input. Reap it later.
    for (int& p : spoolers_) {
      if (p > 0) continue;
      p = pid;
      break;
    }
  } else if (w < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    reason = SpoolerReason(errors, status);
    result = kGeneralFailure;
  }
  close_all();
  return result;
}

}  // namespace korvex::dos
