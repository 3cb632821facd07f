// An end of the run with a fixed exit code whose screen output is already
// written: the missing settings file (0) and Ctrl+Break (255). The console
// raises it for Ctrl+Break; only the program entry catches it.
#pragma once

namespace korvex {

struct ProgramEnd {
  int exit_code;
  // Ended as Ctrl+Break does because the input ended while the program
  // waited for a key.
  bool input_ended = false;
};

}  // namespace korvex
