// An end of the run with a fixed exit code whose screen output is already
// written: the missing settings file (0), Ctrl+Break (255) and a
// termination signal N (128 + N). The console raises it for the last two;
// only the program entry catches it.
#pragma once

#include <string>
#include <utility>

namespace korvex {

struct ProgramEnd {
  explicit ProgramEnd(int code, std::string said = {}) : exit_code(code), line(std::move(said)) {}
  int exit_code;
  std::string line;  // for the error output once the terminal is restored; may be empty
};

}  // namespace korvex
