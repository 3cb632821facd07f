/*
 * Forks a child to run a test's body and turns its wait status into a ChildEnd; a separate step
 * hands files to nobody beforehand, so that a child without root can use them.
 */
#include "support/child_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace korvex::test {

bool RunningAsRoot() { return geteuid() == 0; }

ChildEnd RunChild(const std::function<int()>& body, int timeout_ms, bool drop_root) {
  ChildEnd o;
  const pid_t pid = fork();
  if (pid < 0) return o;
  if (pid == 0) {
    if (drop_root && RunningAsRoot()) {
      // The user id goes last: once setuid has given up root, setgroups and setgid would be
      // refused.
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 || geteuid() == 0) _exit(97);
    }
    // _exit leaves stdio buffers copied from the parent unflushed, so pending output is not
    // written twice.
    _exit(body());
  }
  int status = 0;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // With a limit, WNOHANG returns 0 while the child runs; without one, the call blocks.
    const pid_t done = waitpid(pid, &status, timeout_ms > 0 ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return o;
    if (timeout_ms > 0 && Clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child, so no zombie stays.
      waitpid(pid, &status, 0);
      o.hung = true;
      return o;
    }
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (WIFEXITED(status)) {
    o.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    o.killed = true;
    o.signal = WTERMSIG(status);
  }
  return o;
}

void GiveToNobody(const std::string& path) {
  if (!RunningAsRoot()) return;
  namespace fs = std::filesystem;
  if (lchown(path.c_str(), kNobody, kNobody) != 0) return;
  std::error_code ec;
  // symlink_status does not follow a link, so a linked directory's contents keep their owner.
  if (!fs::is_directory(fs::symlink_status(path, ec))) return;
  for (const auto& e : fs::recursive_directory_iterator(path, ec))
    if (lchown(e.path().c_str(), kNobody, kNobody) != 0) return;
}

}  // namespace korvex::test
