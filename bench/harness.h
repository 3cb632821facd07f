// The benchmark cases of `make bench`: one whole run of the program in one
// mode on data files that the case builds, measured for wall time, file
// system calls, bytes sent to the terminal and peak heap. A job adds its
// cases in a file of its own, listed in bench/CMakeLists.txt:
//
//   const bool added = korvex::bench::AddJobCase({
//       .name = "S/typical", .mode = 'S', .keys = "YY",
//       .build = [](const korvex::test::TempDir& dir) { /* the data files */ }});
//
// Every case is measured twice: the program's run, and the bare loop that
// makes only that run's opens, reads, writes, size queries, flushes and
// closes, in the same order, as raw system calls.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "support/temp_dir.h"
#include "system_calls.h"

namespace korvex::bench {

struct JobCase {
  std::string name;
  char mode = ' ';   // the command-line letter
  std::string keys;  // what the user types, one byte a key
  // Writes the data files into dir; the harness adds the settings file
  // (data drive C, single-user) unless the case wrote one.
  std::function<void(const test::TempDir& dir)> build;
};
bool AddJobCase(JobCase c);

// What one run cost.
struct RunFigures {
  double seconds = 0;
  SystemCalls calls;
  std::size_t terminal_bytes = 0;  // the real ANSI writer's output, at its frame cap
  int frames = 0;
  std::size_t heap_peak = 0;  // above what was in use when the run began
  int exit_code = 0;
};

// Registers the program and bare-loop benchmark of every case.
void RegisterCases();

}  // namespace korvex::bench
