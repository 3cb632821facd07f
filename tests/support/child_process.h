// Runs a function in a child process and waits for it with a time limit, so
// that a test sees an exit code, a death by a signal or a hang. On request
// the child first gives up root for the user nobody, for whom file modes
// count: root reads and writes every file regardless.
#pragma once

#include <functional>
#include <string>

namespace korvex::test {

struct ChildOutcome {
  bool exited = false;
  int exit_code = -1;
  int signal = 0;
  bool hung = false;  // still running at the time limit, then killed
};

// The user and group the child becomes when it drops root.
inline constexpr unsigned kNobody = 65534;

// True when this process runs as root, so that a child must drop it for file
// modes to count.
bool RunningAsRoot();

// Runs body in a child process; its result is the child's exit code. With
// drop_root set and this process root, the child runs as nobody (exit code
// 97 when it cannot).
ChildOutcome RunChild(const std::function<int()>& body, int timeout_ms, bool drop_root = false);

// Gives every entry under path (path included) to nobody when this process
// is root, so that a child that dropped root can use them.
void GiveToNobody(const std::string& path);

}  // namespace korvex::test
