// Runs a piece of a test in a child process (fork), so that the child can die
// as a crash would end the program while the test looks at what it left.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>

namespace korvex::test {

struct ChildEnd {
  bool killed = false;  // ended by a signal
  int signal = 0;
  int exit_code = -1;
};

// Runs body in a child process, which ends with exit code 0 after it, 1 when
// it throws; nothing of the child's state comes back but its end.
template <typename Body>
ChildEnd RunInChild(Body body) {
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    int code = 0;
    try {
      body();
    } catch (...) {
      code = 1;
    }
    _exit(code);  // no destructors: the parent's temporary folders stay
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  ChildEnd end;
  if (WIFSIGNALED(status)) {
    end.killed = true;
    end.signal = WTERMSIG(status);
  } else if (WIFEXITED(status)) {
    end.exit_code = WEXITSTATUS(status);
  }
  return end;
}

}  // namespace korvex::test
