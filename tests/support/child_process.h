// Runs a piece of a test in a child process (fork), so that the child can die
// as a crash or a signal would end the program, or hang, while the test looks
// at what it left. On request the child first gives up root for the user
// nobody, for whom file modes count: root reads and writes every file
// regardless.
#pragma once

#include <functional>
#include <string>

namespace korvex::test {

struct ChildEnd {
  bool killed = false;  // ended by a signal
  int signal = 0;
  int exit_code = -1;
  bool hung = false;  // still running at the time limit, then killed
};

// The user and group the child becomes when it drops root.
inline constexpr unsigned kNobody = 65534;

// True when this process runs as root, so that a child must drop it for file
// modes to count.
bool RunningAsRoot();

// Runs body in a child process; its result is the child's exit code. The
// child is killed once it has run timeout_ms (0: no limit). With drop_root
// set and this process root, the child runs as nobody (exit code 97 when it
// cannot). Nothing of the child's state comes back but its end; it ends
// without destructors, so the parent's temporary folders stay.
ChildEnd RunChild(const std::function<int()>& body, int timeout_ms = 0, bool drop_root = false);

// Runs body in a child process, which ends with exit code 0 after it, 1 when
// it throws.
template <typename Body>
ChildEnd RunInChild(Body body) {
  return RunChild([&] {
    try {
      body();
    } catch (...) {
      return 1;
    }
    return 0;
  });
}

// Gives every entry under path (path included) to nobody when this process
// is root, so that a child that dropped root can use them.
void GiveToNobody(const std::string& path);

}  // namespace korvex::test
