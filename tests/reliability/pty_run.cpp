/*
 * Runs a function in a forked child whose terminal is a new 25 by 80 pseudo-terminal, types keys
 * at it, and collects what it prints, what it reports and how it ends. The parent plays the
 * terminal from the master side, alternating between reading output and polling for the child's
 * end until the deadline. Terminal settings are read before the fork and after the end, so a
 * caller can compare them.
 */
#include "reliability/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace korvex::test {

namespace {

// The settings of the terminal open as fd, in the form of `stty -g`.
std::string Stty(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return "?";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%x:%x:%x:%x", t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag);
  std::string out = buf;
  for (cc_t c : t.c_cc) {
    std::snprintf(buf, sizeof buf, ":%x", c);
    out += buf;
  }
  return out;
}

bool Raw(int fd) {
  termios t{};
  return tcgetattr(fd, &t) == 0 && (t.c_lflag & ICANON) == 0;
}

// Waits up to wait_ms for the first chunk only; after that it takes just what is already there.
void Drain(int fd, std::string& into, int wait_ms) {
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, wait_ms) > 0 && (p.revents & POLLIN) != 0) {
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    into.append(buf, static_cast<std::size_t>(n));
    wait_ms = 0;
  }
}

}  // namespace

PtyOutcome RunOnPty(const std::function<int(int report_fd)>& child, std::string_view keys, int timeout_ms) {
  PtyOutcome o;
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return o;
  int report[2];
  if (pipe(report) != 0) return o;
  o.stty_before = Stty(slave);
  const pid_t pid = fork();
  if (pid == 0) {
    close(master);
    close(report[0]);
    // A process must lead a session without a terminal before TIOCSCTTY can give it one, so setsid
    // comes first.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    const int code = child(report[1]);
    _exit(code);
  }
  // With the parent's write end open, the report loop at the end would never see end of file.
  close(report[1]);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  bool typed = false;
  int status = 0;
  for (;;) {
    // Keys wait until the child leaves canonical mode, or until half the time is gone: with 10000
    // ms, after 5000.
    if (!typed && (Raw(slave) || Clock::now() + std::chrono::milliseconds(timeout_ms / 2) > deadline)) {
      if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) break;
      typed = true;
    }
    Drain(master, o.output, typed ? 5 : 1);
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      o.timed_out = true;
      break;
    }
  }
  Drain(master, o.output, 0);
  // Still readable after the child's end because the parent kept its own slave descriptor open.
  o.stty_after = Stty(slave);
  if (WIFEXITED(status)) {
    o.exited = !o.timed_out;
    o.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status) && !o.timed_out) {
    o.signal = WTERMSIG(status);
  }
  char buf[256];
  for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) o.report.append(buf, static_cast<std::size_t>(n));
  close(report[0]);
  close(master);
  close(slave);
  return o;
}

}  // namespace korvex::test
