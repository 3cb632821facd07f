// Runs the built program in a real terminal: a detached tmux session of a
// given size, with keys typed through send-keys and the screen read through
// capture-pane. The program's exit code and the terminal settings before and
// after it are recorded by the shell that starts it; on request tmux also
// keeps the raw bytes the program writes (pipe-pane).
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace korvex::test {

class TmuxRun {
 public:
  struct Options {
    std::string args;  // the program's arguments, as shell words
    int cols = 80;
    int rows = 25;
    std::string stdin_file;  // not empty: standard input comes from this file
    std::string program;     // empty: the program under test
    bool record = false;     // keep every byte the program writes to the terminal
  };
  // Starts the program with dir as its current directory.
  TmuxRun(const std::string& dir, const Options& options);
  ~TmuxRun();
  TmuxRun(const TmuxRun&) = delete;
  TmuxRun& operator=(const TmuxRun&) = delete;

  // Types keys as tmux names them ("Escape", "C-f", "y").
  void Keys(const std::string& keys);
  // Sends a signal to the program.
  void Signal(int sig);
  // Waits until the program has started; false after timeout_ms.
  bool WaitStarted(int timeout_ms = 5000);
  // Waits until the program itself (not the shell that starts it) catches
  // sig, so that a signal sent now meets the program's own handler; false
  // after timeout_ms or once the program has ended.
  bool WaitCatches(int sig, int timeout_ms = 5000);
  // Waits until text is on the screen; false after timeout_ms.
  bool WaitFor(const std::string& text, int timeout_ms = 5000);
  // Waits for the program to end; its exit code (128 + N after signal N), or
  // -1 after timeout_ms.
  int WaitExit(int timeout_ms = 10000);
  // Every line the terminal has shown since the start, history first, so
  // that line k (from 1) is row k of the program's screen.
  std::vector<std::string> Lines();
  // The same with each line that the terminal wrapped joined again.
  std::vector<std::string> JoinedLines();
  // The visible rows of the terminal now.
  std::vector<std::string> Screen();
  // The bytes the terminal has received from the program so far (with
  // record set); after WaitExit, all of them.
  std::string Raw();
  std::string SttyBefore() const;
  std::string SttyAfter() const;

 private:
  std::string Tmux(const std::string& command);

  TempDir work_;
  std::string program_;
  std::string socket_;
  bool ended_ = false;
};

// Path of the program under test.
std::string KorvexBinary();
// Path of the test-only prompt program.
std::string PromptBinary();

}  // namespace korvex::test
