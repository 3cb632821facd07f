// Runs a session in a child process on a pseudo-terminal of 80x25, so that
// the real terminal layer takes it over in raw mode: the keys are typed into
// the terminal once the child has switched it to raw mode, its output is read
// and kept, and the terminal's settings are taken before and after the run as
// `stty -g` prints them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korvex::test {

struct PtyOutcome {
  bool exited = false;  // ended by exit, with exit_code
  int exit_code = -1;
  int signal = 0;           // ended by this signal (the shell reports 128 + it)
  bool timed_out = false;   // killed after the time limit
  std::string report;       // what the child wrote to its report channel
  std::string stty_before;  // the terminal's settings, as `stty -g` prints them
  std::string stty_after;
  std::string output;  // every byte the child wrote to the terminal
};

// Runs child in a new process whose standard input, output and error are the
// terminal; what it returns is its exit code. child may write a short report
// to the file descriptor it is given. keys are typed once the terminal is in
// raw mode (at once when it never gets there).
PtyOutcome RunOnPty(const std::function<int(int report_fd)>& child, std::string_view keys, int timeout_ms = 20000);

}  // namespace korvex::test
