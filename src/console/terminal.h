// The console on the process's own terminal. Keys come from standard input:
// a terminal in raw mode through the key parser, or, when standard input is
// not a terminal, its bytes as the keys (a 0 byte followed by a scan code is
// a key without a character; byte 3 is Ctrl+Break). The screen is drawn at the
// terminal's top-left with ANSI sequences, cell by changed cell: on standard
// output when it is a terminal, otherwise on standard input's terminal, so
// that a run whose output goes to a pipe or a file still shows its screens
// where its keys are typed. The terminal
// is restored on every way out, and what the program showed last stays on it.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"

namespace korvex::console {

class PlatformConsole {
 public:
  // Takes over the terminal. Fails, with a message and nothing changed, when
  // the terminal the screen is drawn on is smaller than 80x25. When neither
  // standard output nor standard input is a terminal the last screen is
  // printed on standard output as text at the end, or on the error output
  // with last_screen_to_stderr (standard output then carries something
  // else, such as a report).
  static std::unique_ptr<PlatformConsole> Start(std::string& error, bool last_screen_to_stderr = false);
  ~PlatformConsole();
  PlatformConsole(const PlatformConsole&) = delete;
  PlatformConsole& operator=(const PlatformConsole&) = delete;

  Console& console() { return *console_; }

  // SIGTERM and SIGHUP ask the run to end: the first is noted, and the
  // console's next read or write (a direct write too) ends the run with the
  // exit code 128 + N, so that it unwinds to its normal end; noted runs in
  // the handler then. A signal that must end the process at once (a second
  // termination signal, SIGQUIT, SIGABRT, SIGSEGV) runs fatal after the
  // terminal is restored. Both get the signal and must be
  // async-signal-safe.
  void OnSignals(void (*noted)(int), void (*fatal)(int));
  // The termination signal noted, or 0.
  int TerminationSignal() const;

  // Shows the last screen, restores the terminal and leaves the cursor at
  // the start of a line. Called once at the end; the destructor calls it too.
  void Finish();

  struct Parts;

 private:
  explicit PlatformConsole(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
  Console* console_ = nullptr;
  bool finished_ = false;
};

// Ends the process by sig, with its default action, as when it arrives
// unhandled.
[[noreturn]] void EndBySignal(int sig);

}  // namespace korvex::console
