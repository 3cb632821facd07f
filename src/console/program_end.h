// An end of the run with a fixed exit code whose screen output is already
// written: the missing settings file (0), Ctrl+Break (255) and a
// termination signal N (128 + N). The console raises it for the last two;
// only the program entry catches it.
#pragma once

namespace korvex {

struct ProgramEnd {
  int exit_code;
};

}  // namespace korvex
