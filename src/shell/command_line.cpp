/*
 * Turns the program's arguments into a CommandLine in one pass from left to right. IsOption
 * recognizes an option's name, and TakeValue then fetches its value from the same argument or the
 * next one, moving the shared index past it. The first faulty option stores a message in Error and
 * ends the parse.
 */
#include "shell/command_line.h"

#include "common/upper_text.h"

namespace korvex {

namespace {

// "--name=value" or "--name value"; false when the value is missing.
bool TakeValue(std::string_view arg, std::string_view name, const std::vector<std::string_view>& args, std::size_t& i,
               std::string& value) {
  // IsOption must have matched name first, as only the character after it is tested here. An empty
  // value, as in "--drive=", still counts as found; the callers decide whether to accept it.
  if (arg.size() > name.size() && arg[name.size()] == '=') {
    value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  if (i + 1 >= args.size()) return false;
  // The next argument is taken whatever it looks like: "--printer --help" makes "--help" the
  // printer command.
  value = std::string(args[++i]);
  return true;
}

bool IsOption(std::string_view arg, std::string_view name) {
  // The character after the name must be '=' or absent, so "--drives" does not pass for "--drive".
  return arg.substr(0, name.size()) == name && (arg.size() == name.size() || arg[name.size()] == '=');
}

}  // namespace

// After an error the fields filled so far keep their values, so the caller must test Error before
// it uses them, as main does.
CommandLine ParseCommandLine(const std::vector<std::string_view>& args) {
  CommandLine cl;
  bool mode_seen = false;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_ended || arg.substr(0, 2) != "--") {
      if (!mode_seen) {
        // Set even when the letter is not a known mode, so that "x S" leaves ModeLetter blank
        // instead of taking the S.
        mode_seen = true;
        const std::string upper = UpperText(arg);
        if (!upper.empty() && (upper[0] == 'C' || upper[0] == 'N' || upper[0] == 'S')) cl.ModeLetter = upper[0];
      }
      continue;
    }
    if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help") {
      cl.Help = true;
    } else if (arg == "--version") {
      cl.Version = true;
    } else if (IsOption(arg, "--drive")) {
      std::string value;
      if (!TakeValue(arg, "--drive", args, i, value)) {
        cl.Error = "--drive needs a value such as C=/srv/office";
        return cl;
      }
      const char letter = UpperChar(value.empty() ? '\0' : value[0]);
      // The size test comes first because value[1] is read next. "c=/srv/office" gives the letter
      // C and "/srv/office"; "C=" passes with an empty directory, which leaves the drive unmapped.
      if (value.size() < 2 || value[1] != '=' || letter < 'A' || letter > 'Z') {
        cl.Error = "--drive " + value + ": expected a drive letter, '=' and a directory, such as C=/srv/office";
        return cl;
      }
      cl.Drives.emplace_back(letter, value.substr(2));
    } else if (IsOption(arg, "--initials")) {
      std::string value;
      // TakeValue must run first, since it fills the value that the length tests read.
      if (!TakeValue(arg, "--initials", args, i, value) || value.empty() || value.size() > 5) {
        cl.Error = "--initials takes 1 to 5 characters";
        return cl;
      }
      cl.Initials = value;
      cl.InitialsGiven = true;
    } else if (IsOption(arg, "--directory")) {
      // The value goes straight into cl, so a repeated option replaces the earlier one, whereas
      // each --drive adds to the list.
      if (!TakeValue(arg, "--directory", args, i, cl.Directory) || cl.Directory.empty()) {
        cl.Error = "--directory needs a directory, such as --directory=/srv/office";
        return cl;
      }
    } else if (IsOption(arg, "--printer")) {
      if (!TakeValue(arg, "--printer", args, i, cl.Printer) || cl.Printer.empty()) {
        cl.Error = "--printer needs a command, such as --printer='lp -d office'";
        return cl;
      }
    } else {
      // "--help" and "--version" are compared whole, so "--help=1" also ends here as unknown.
      cl.Error = "unknown option " + std::string(arg);
      return cl;
    }
  }
  return cl;
}

std::string HelpText(std::string_view default_initials) {
  std::string t;
  t += "Usage: korvex [OPTION]... MODE\n";
  t += "Repairs the databases of the office suite in the data directory.\n\n";
  t += "MODE is chosen by its first letter, in either case:\n";
  t += "  S   erase broken links in the Schedule and Log databases\n";
  t += "  N   erase broken note-portion links of one month\n";
  t += "  C   rebuild the client index and rewrite the client file in name order\n";
  t += "Any other MODE, or none, runs no job.\n\n";
  t += "Options:\n";
  t += "  --drive X=DIR     drive letter X names directory DIR (repeatable); every\n";
  t += "                    letter names the current directory unless mapped, and\n";
  t += "                    --drive X= leaves X unmapped\n";
  t += "  --directory=DIR   run as if started in DIR: the settings file, the\n";
  t += "                    report, help and macro files and every unmapped drive\n";
  t += "                    letter are found there\n";
  t += "  --printer=COMMAND the print spooler: report output for the printer is\n";
  t += "                    handed to this shell command on its standard input,\n";
  t += "                    one job each time the printer output ends (default: lp)\n";
  t += "  --initials=TEXT   owner text written into lock files, 1 to 5 characters\n";
  // The view is copied into a string because a string literal and a string_view cannot be joined
  // with +.
  t += "                    (default for this user on this machine: " + std::string(default_initials) + ")\n";
  t += "  --help            show this text and exit\n";
  t += "  --version         show the version and exit\n\n";
  t += "Exit codes: 0 normal end, 1 terminal smaller than 80x25, 2 bad command line,\n";
  t += "N after \"Runtime error N\", 255 after Ctrl+Break or the end of piped keys.\n";
  return t;
}

}  // namespace korvex
