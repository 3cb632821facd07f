// The command line: the mode letter and the options.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvex {

struct CommandLine {
  char ModeLetter = ' ';  // 'S', 'N', 'C' or a blank
  bool Help = false;
  bool Version = false;
  std::vector<std::pair<char, std::string>> Drives;  // --drive X=DIR, in order
  std::string Initials;                              // --initials=TEXT; empty: the machine's default
  bool InitialsGiven = false;
  std::string Directory;  // --directory=DIR; empty: the current directory
  std::string Printer;    // --printer=COMMAND; empty: the default print spooler, lp
  bool DryRun = false;    // --dry-run: every change kept in memory, none on disk
  std::string Report;     // --report=FILE; "-" standard output; empty: none
  std::string UndoFile;   // --undo-file=FILE: the copies for an undo
  std::string Undo;       // --undo=FILE: put the files back and run no job
  bool Force = false;     // --force: with --undo, also when it would refuse
  std::string Error;      // not empty: the line is wrong and nothing runs
};

// args are the arguments after the program name. The first argument that is
// not an option gives the mode by its first character in either case; later
// ones are ignored. Arguments beginning with "--" are options anywhere on the
// line; a lone "--" ends the options.
CommandLine ParseCommandLine(const std::vector<std::string_view>& args);

// The --help text; default_initials is what --initials defaults to here.
std::string HelpText(std::string_view default_initials);

}  // namespace korvex
