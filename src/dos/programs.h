// Programs: the user's command interpreter on the terminal, and the print
// spooler, which gets each print job whole as a file on its standard input.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "dos/io_result.h"

namespace korvex::dos {

class Drives;

// The clock of Print's wait for the spooler: milliseconds on a steady
// clock, and the pause between two looks at the spooler. Unset, the
// system's; a test's clock can move only when paused.
struct WaitClock {
  std::function<std::int64_t()> now_ms;
  std::function<void(int ms)> pause;
};

class Programs {
 public:
  // Programs run in the drives' current directory.
  explicit Programs(const Drives& drives) : drives_(drives) {}

  // Runs line through the user's command interpreter, $SHELL -c LINE
  // (/bin/sh when SHELL is unset), on this process's terminal, and waits for
  // it to end; the terminal's interrupt and suspend keys reach the command
  // only. The outcome of the command is not reported; a failure to start it
  // is.
  IoResult RunCommand(std::string_view line);
  // Hands job whole to the print spooler, the shell command PrinterCommand()
  // run with the job as its standard input; its output is dropped. kOk once
  // the spooler took the job (also when it is still at work after a few
  // seconds); otherwise an error, with what the spooler said in reason.
  IoResult Print(std::string_view job, std::string& reason);
  void SetPrinterCommand(std::string command) { printer_command_ = std::move(command); }
  const std::string& PrinterCommand() const { return printer_command_; }

  // Seams for tests. With programs off neither the command interpreter nor
  // the spooler runs; both then fail with error 5.
  void SetProgramsAllowed(bool allowed) { programs_allowed_ = allowed; }
  void SetWaitClock(WaitClock clock) { wait_clock_ = std::move(clock); }

 private:
  const Drives& drives_;
  std::string printer_command_ = "lp";
  WaitClock wait_clock_;
  bool programs_allowed_ = true;
  // Spoolers still at work when Print stopped waiting; reaped later.
  std::array<int, 8> spoolers_{};
};

}  // namespace korvex::dos
