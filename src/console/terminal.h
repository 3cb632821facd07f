// The console on the process's own terminal. Keys come from standard input:
// a terminal in raw mode through the key parser, or, when standard input is
// not a terminal, its bytes as the keys (a 0 byte followed by a scan code is
// a key without a character; byte 3 is Ctrl+Break). The screen is drawn at the
// terminal's top-left with ANSI sequences, cell by changed cell. The terminal
// is restored on every way out, and what the program showed last stays on it.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"

namespace korvex::console {

class PlatformConsole {
 public:
  // Takes over the terminal. Fails, with a message and nothing changed, when
  // standard output is a terminal smaller than 80x25.
  static std::unique_ptr<PlatformConsole> Start(std::string& error);
  ~PlatformConsole();
  PlatformConsole(const PlatformConsole&) = delete;
  PlatformConsole& operator=(const PlatformConsole&) = delete;

  Console& console() { return *console_; }

  // Runs inside the handler of SIGTERM and SIGHUP, after the terminal is
  // restored and before the signal ends the process. It must be
  // async-signal-safe.
  void OnTermination(void (*hook)());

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

}  // namespace korvex::console
