// The command line: the mode letter and the options.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos.h"

namespace korvex {

struct CommandLine {
  char ModeLetter = ' ';  // 'S', 'N', 'C' or a blank
  std::string ModeWord;   // the argument that gave ModeLetter, as written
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
  bool Yes = false;       // --yes: the questions answered yes, no key taken; also set when the line is wrong
  std::string Month;      // --month=TEXT: mode N's month with --yes, as typed at the prompt
  int WaitSeconds = 60;   // --wait=SECONDS: with --yes, how long a held lock is waited for
  std::string Error;      // not empty: the line is wrong and nothing runs
};

// args are the arguments after the program name. The first argument that is
// not an option gives the mode by its first character in either case; later
// ones are ignored. Arguments beginning with "--" are options anywhere on the
// line; a lone "--" ends the options. Of the arguments with one dash, -h is
// --help and -V --version; any other is a mistake, not a mode.
// Yes is set whenever --yes stands among the options, even on a wrong line,
// so that its exit code can say so.
CommandLine ParseCommandLine(const std::vector<std::string_view>& args);

// Pieces shared with the kit's programs. "--name=value" or "--name value"
// at args[i] (i moves past the value); false when the value is missing.
bool TakeValue(std::string_view arg, std::string_view name, const std::vector<std::string_view>& args, std::size_t& i,
               std::string& value);
// arg is --name or --name=...
bool IsOption(std::string_view arg, std::string_view name);
inline constexpr const char* kDriveNeedsValue = "--drive needs a value such as C=/srv/office";
inline constexpr const char* kDirectoryNeedsValue = "--directory needs a directory, such as --directory=/srv/office";
// The value of --drive, X=DIR: empty when it is good, otherwise what is wrong.
std::string ParseDriveValue(const std::string& value, std::pair<char, std::string>& drive);
// Changes into directory unless it is empty, then maps the drives, whose
// directories must exist (an empty one leaves the letter unmapped): empty
// when all went well, otherwise what is wrong.
std::string PrepareDirectories(const std::string& directory, const std::vector<std::pair<char, std::string>>& drives,
                               dos::Dos& dos);

// The exit code of a wrong command line: 2, or with --yes the bit 16.
inline int UsageExitCode(bool yes) { return yes ? 16 : 2; }

// The --help text; default_initials is what --initials defaults to here.
std::string HelpText(std::string_view default_initials);

}  // namespace korvex
