// The ways a run ends early. Each is thrown and caught only by the program
// entry, which restores the terminal in one place.
#pragma once

#include <cstdint>
#include <string>
#if __has_include(<source_location>)
#include <source_location>
#endif

#include "console/program_end.h"

namespace korvex {

// Where in the source a stop was raised. The compilers' built-ins give the
// caller's file and line as default arguments, with every standard library.
struct SourcePlace {
  const char* file = "";
  unsigned line = 0;

  static constexpr SourcePlace current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return SourcePlace{file, line};
  }
  constexpr const char* file_name() const { return file; }
  constexpr unsigned line_number() const { return line; }
#if defined(__cpp_lib_source_location)
  constexpr SourcePlace(const std::source_location& at) : file(at.file_name()), line(at.line()) {}  // NOLINT
#endif
  constexpr SourcePlace() = default;
  constexpr SourcePlace(const char* f, unsigned l) : file(f), line(l) {}
};

// A checked operation failed: "Runtime error N at PLACE." and exit code N.
struct RunTimeStop {
  int code;
  SourcePlace where;

  std::string Place() const;    // "shell/settings.cpp:57"
  std::string Message() const;  // "Runtime error 100 at shell/settings.cpp:57."
};

// Raises the run-time stop when result is not 0.
inline void Check(std::uint16_t result, SourcePlace where = SourcePlace::current()) {
  if (result != 0) throw RunTimeStop{result, where};
}

}  // namespace korvex
