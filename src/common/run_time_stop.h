// The ways a run ends early. Each is thrown and caught only by the program
// entry, which restores the terminal in one place.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

#include "console/program_end.h"

namespace korvex {

// A checked operation failed: "Runtime error N at PLACE." and exit code N.
struct RunTimeStop {
  int code;
  std::source_location where;

  std::string Place() const;    // "shell/settings.cpp:57"
  std::string Message() const;  // "Runtime error 100 at shell/settings.cpp:57."
};

// Raises the run-time stop when result is not 0.
inline void Check(std::uint16_t result, std::source_location where = std::source_location::current()) {
  if (result != 0) throw RunTimeStop{result, where};
}

}  // namespace korvex
