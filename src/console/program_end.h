// An end of the run with a fixed exit code whose screen output is already
// written: the missing settings file (0), Ctrl+Break (255) and a
// termination signal N (128 + N). The console raises it for the last two;
// only the program entry catches it.
#pragma once

#include <string>
#include <utility>

namespace korvex {

struct ProgramEnd {
  explicit ProgramEnd(int code, std::string said = {}, bool ended = false)
      : exit_code(code), line(std::move(said)), input_ended(ended) {}
  int exit_code;
  std::string line;  // for the error output once the terminal is restored; may be empty
  // Ended as Ctrl+Break does because the input ended while the program
  // waited for a key.
  bool input_ended = false;
};

}  // namespace korvex
