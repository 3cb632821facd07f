/*
 * Turns the argument list into a CommandLine, checks which options may go together, and holds the
 * help text. ParseCommandLine first looks for --yes alone, then lets ParseArguments walk the list,
 * which stops at the first bad option and tests the combinations only when the walk reached the
 * end. Problems are returned as text, in cl.Error or as the result, with an empty string for
 * success, so a caller must test that before it uses the rest. PrepareDirectories is a separate
 * step that puts the parsed directory and drives into effect.
 */
#include "shell/command_line.h"

#include "common/upper_text.h"

namespace korvex {

// Accepts both "--wait=600" and "--wait 600". In the second form i is moved onto the value, so
// that the caller's loop does not read it again as an argument. The next argument is taken as it
// stands, even when it begins with dashes. "--wait=" succeeds with an empty value, so callers that
// need one test for that themselves; false means only that the list ended.
bool TakeValue(std::string_view arg, std::string_view name, const std::vector<std::string_view>& args, std::size_t& i,
               std::string& value) {
  if (arg.size() > name.size() && arg[name.size()] == '=') {
    value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  if (i + 1 >= args.size()) return false;
  value = std::string(args[++i]);
  return true;
}

// The name must be followed by '=' or by nothing, which keeps "--undo-file=x" from being taken for
// "--undo". The character after the name is read only when the argument is longer than the name.
bool IsOption(std::string_view arg, std::string_view name) {
  return arg.substr(0, name.size()) == name && (arg.size() == name.size() || arg[name.size()] == '=');
}

std::string ParseDriveValue(const std::string& value, std::pair<char, std::string>& drive) {
  // An empty value becomes a zero character here, which keeps value[0] from being used on it; the
  // length test below then refuses it.
  const char letter = UpperChar(value.empty() ? '\0' : value[0]);
  if (value.size() < 2 || value[1] != '=' || letter < 'A' || letter > 'Z')
    return "--drive " + value + ": expected a drive letter, '=' and a directory, such as C=/srv/office";
  // Set only on success: "c=/srv/office" gives 'C' and "/srv/office", and "C=" gives 'C' with an
  // empty directory, which is accepted.
  drive = {letter, value.substr(2)};
  return {};
}

std::string PrepareDirectories(const std::string& directory, const std::vector<std::pair<char, std::string>>& drives,
                               dos::Dos& dos) {
  // The directory is changed before the drives are looked at, and a failure returns before any
  // drive is mapped.
  if (!directory.empty()) {
    const std::string why = dos::ChangeDirectory(directory);
    if (!why.empty()) return "--directory " + directory + ": " + why;
  }
  for (const auto& [letter, dir] : drives) {
    // An empty directory is not tested, because it is the request to leave the letter unmapped.
    // Drives are mapped one by one, so those before a bad one stay mapped when the error is
    // returned.
    if (!dir.empty() && !dos::DirectoryExists(dir))
      return "--drive " + std::string(1, letter) + "=" + dir + ": not a directory";
    dos.MapDrive(letter, dir);
  }
  return {};
}

namespace {

// The seconds of --wait: digits only, at most a day.
bool ParseSeconds(const std::string& text, int& seconds) {
  // At most five digits reach std::stoi, so it can neither throw nor overflow: 99999 still
  // converts and is then refused by the limit of 86400. A refused number has already been stored
  // in seconds, so the caller must go by the result.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  seconds = std::stoi(text);
  return seconds <= 86400;
}

void ParseArguments(const std::vector<std::string_view>& args, CommandLine& cl) {
  bool mode_seen = false;
  bool options_ended = false;
  bool wait_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Arguments with a single dash. A lone "-" comes here too and is an unknown option, as is
    // "-S", which is why the message says that a mode is a plain letter.
    if (!options_ended && arg.size() >= 1 && arg[0] == '-' && arg.substr(0, 2) != "--") {
      if (arg == "-h") {
        // Asking for help does not end the walk: a bad option later in the list still sets
        // cl.Error beside cl.Help.
        cl.Help = true;
      } else if (arg == "-V") {
        cl.Version = true;
      } else {
        cl.Error = "unknown option " + std::string(arg) + " (a mode is a letter: S, N or C)";
        return;
      }
      continue;
    }
    if (options_ended || arg.substr(0, 2) != "--") {
      // Only the first plain argument can choose the mode, and it uses up that chance even when it
      // fits none: "x S" runs no job. After "--" a word with leading dashes counts as plain too.
      if (!mode_seen) {
        mode_seen = true;
        // The upper-case copy serves the comparison only. For "schedule" ModeLetter becomes 'S'
        // while ModeWord keeps the word as typed, which the closing lines quote.
        const std::string upper = UpperText(arg);
        if (!upper.empty() && (upper[0] == 'C' || upper[0] == 'N' || upper[0] == 'S')) {
          cl.ModeLetter = upper[0];
          cl.ModeWord = std::string(arg);
        }
      }
      continue;
    }
    if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help") {
      cl.Help = true;
    } else if (arg == "--version") {
      cl.Version = true;
    } else if (arg == "--yes") {
      cl.Yes = true;
    } else if (IsOption(arg, "--month")) {
      // The value goes straight into cl.Month, and an empty one is refused because the checks at
      // the end read an empty month as one not given.
      if (!TakeValue(arg, "--month", args, i, cl.Month) || cl.Month.empty()) {
        cl.Error = "--month needs a month as the prompt takes it, such as --month='MAR 91' or --month=0391";
        return;
      }
    } else if (IsOption(arg, "--wait")) {
      std::string value;
      if (!TakeValue(arg, "--wait", args, i, value) || !ParseSeconds(value, cl.WaitSeconds)) {
        cl.Error = "--wait needs the seconds to wait for a held lock, 0 to 86400, such as --wait=600";
        return;
      }
      // WaitSeconds has a value even without the option, so this flag is what tells the check at
      // the end that --wait was used.
      wait_given = true;
    } else if (IsOption(arg, "--drive")) {
      std::string value;
      if (!TakeValue(arg, "--drive", args, i, value)) {
        cl.Error = kDriveNeedsValue;
        return;
      }
      std::pair<char, std::string> drive;
      // ParseDriveValue returns its message, and an empty one clears cl.Error, so the drive is
      // added only when it was understood. The option may be repeated, and the drives keep the
      // order they were given in.
      cl.Error = ParseDriveValue(value, drive);
      if (!cl.Error.empty()) return;
      cl.Drives.push_back(std::move(drive));
    } else if (IsOption(arg, "--initials")) {
      std::string value;
      if (!TakeValue(arg, "--initials", args, i, value) || value.empty() || value.size() > 5) {
        cl.Error = "--initials takes 1 to 5 characters";
        return;
      }
      cl.Initials = value;
      cl.InitialsGiven = true;
    } else if (IsOption(arg, "--directory")) {
      if (!TakeValue(arg, "--directory", args, i, cl.Directory) || cl.Directory.empty()) {
        cl.Error = kDirectoryNeedsValue;
        return;
      }
    } else if (IsOption(arg, "--printer")) {
      if (!TakeValue(arg, "--printer", args, i, cl.Printer) || cl.Printer.empty()) {
        cl.Error = "--printer needs a command, such as --printer='lp -d office'";
        return;
      }
    } else if (arg == "--dry-run") {
      cl.DryRun = true;
    } else if (arg == "--force") {
      cl.Force = true;
    } else if (IsOption(arg, "--report") || IsOption(arg, "--undo-file") || IsOption(arg, "--undo")) {
      // The name without its value: "--report=a.json" gives "--report". When there is no '=' find
      // returns npos and substr keeps the whole argument.
      const std::string_view name = arg.substr(0, arg.find('='));
      // A reference to the field of the option at hand, so that TakeValue writes directly into cl.
      // When an option is given twice, the later value replaces the earlier one.
      std::string& value = name == "--report" ? cl.Report : name == "--undo" ? cl.Undo : cl.UndoFile;
      if (!TakeValue(arg, name, args, i, value) || value.empty()) {
        cl.Error = std::string(name) + " needs a file, such as " + std::string(name) + "=" +
                   (name == "--report" ? "changes.json" : "repair.undo");
        return;
      }
    } else {
      cl.Error = "unknown option " + std::string(arg);
      return;
    }
  }
  // One chain, so only the first broken rule is reported and the order decides which:
  // "--month=0391 S" without --yes is told that --month goes with --yes, not that it belongs to
  // mode N. These tests need the whole list, since options may come in any order, and an empty
  // string stands for an option that was not given.
  if (cl.Yes && !cl.Undo.empty())
    cl.Error = "--yes answers a job's questions; --undo runs no job";
  else if (!cl.Yes && (!cl.Month.empty() || wait_given))
    cl.Error = std::string(cl.Month.empty() ? "--wait" : "--month") + " goes with --yes";
  else if (!cl.Month.empty() && cl.ModeLetter != 'N')
    cl.Error = "--month chooses the month of mode N";
  else if (cl.Yes && cl.ModeLetter == 'N' && cl.Month.empty())
    cl.Error = "--yes N needs the month: --month='MAR 91', --month=0391 or --month=T for this month";
  else if (cl.ModeLetter == ' ' && cl.Undo.empty() && (!cl.Report.empty() || !cl.UndoFile.empty()))
    cl.Error = std::string(cl.Report.empty() ? "--undo-file" : "--report") +
               " goes with a job: give a MODE (S, N or C)" +
               (cl.ModeWord.empty() && !cl.Report.empty() ? "; --report needs its file as --report=FILE" : "");
  else if (!cl.Undo.empty() && (cl.ModeLetter != ' ' || cl.DryRun || !cl.Report.empty() || !cl.UndoFile.empty()))
    cl.Error = "--undo puts files back and runs no job: it takes no MODE, --dry-run, --report or --undo-file";
  else if (cl.Force && cl.Undo.empty())
    cl.Error = "--force goes with --undo=FILE";
  else if (cl.DryRun && !cl.UndoFile.empty())
    cl.Error = "a dry run changes no file: there is nothing for --undo-file to keep";
  else if (cl.UndoFile == "-")
    cl.Error = "--undo-file needs a file, not standard output";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& args) {
  CommandLine cl;
  // A bad option ends ParseArguments at once, perhaps before it came to --yes. This earlier look
  // makes cl.Yes right even then, as in "--bogus --yes", where a bad command line has a different
  // exit status with --yes than without. It stops at "--", after which the words are no longer
  // options.
  for (const std::string_view arg : args) {
    if (arg == "--") break;
    if (arg == "--yes") cl.Yes = true;
  }
  ParseArguments(args, cl);
  return cl;
}

// Builds the whole text in one string, which the caller prints. Only the default initials are put
// in at run time; defaults, limits and letters are otherwise written out by hand and have to be
// kept in step with the code that applies them.
std::string HelpText(std::string_view default_initials) {
  std::string t;
  t += "Usage: korvex [OPTION]... MODE\n";
  t += "Repairs the databases of the office suite in the data directory.\n\n";
  // The letters listed here are the ones ParseArguments accepts as the first letter of MODE; a new
  // mode has to be added in both places.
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
  t += "  --dry-run         run the job with all its screens and questions, keeping\n";
  t += "                    every change in memory: no data file and no lock file is\n";
  t += "                    changed; the report of what the run would change goes to\n";
  t += "                    standard output at the end (unless --report names a file)\n";
  t += "                    e.g.  korvex --dry-run S\n";
  t += "  --report=FILE     after the run, write a JSON report of every change to FILE\n";
  t += "                    (a new file), or to standard output for -\n";
  t += "                    e.g.  korvex --report=- S | jq .changes\n";
  t += "  --undo-file=FILE  before the run first changes a data file, copy it into\n";
  t += "                    FILE (a new file), to be put back with --undo=FILE\n";
  t += "                    e.g.  korvex --undo-file=before-repair.undo N\n";
  t += "  --undo=FILE       put every file the run of FILE changed back as it was,\n";
  t += "                    when each still holds what that run left (no job runs);\n";
  t += "                    --force puts them back all the same\n";
  t += "                    e.g.  korvex --undo=before-repair.undo\n";
  t += "  --force           with --undo: put the files back also when they changed\n";
  t += "                    since the run or the undo file is not whole\n";
  t += "  --yes             answer the job's questions yes without a key, for runs\n";
  t += "                    nobody watches; exit status in bits (below)\n";
  t += "                    e.g.  korvex --yes --wait=600 --undo-file=night.undo S\n";
  t += "  --month=TEXT      with --yes N: the month, as the prompt takes it\n";
  t += "                    (MAR 91, mar91, 0391, T for this month)\n";
  t += "  --wait=SECONDS    with --yes: wait at most this long for a lock another\n";
  t += "                    workstation holds (default 60)\n";
  t += "  --initials=TEXT   owner text written into lock files, 1 to 5 characters\n";
  t += "                    (default for this user on this machine: " + std::string(default_initials) + ")\n";
  t += "  -h, --help        show this text and exit\n";
  t += "  -V, --version     show the version and exit\n\n";
  // These codes hold for runs without --yes; the bits further down take their place when it is
  // given.
  t += "Exit codes: 0 normal end, 1 terminal smaller than 80x25, 2 bad command line,\n";
  t += "N after \"Runtime error N\", 255 after Ctrl+Break or the end of piped keys;\n";
  t += "--undo: 0 when the files are back, 3 when it refused and changed nothing,\n";
  t += "4 when a file could not be put back.\n";
  // The numbers repeat kRepairsMade, kLinksLeft, kJobNotDone, kUsageBit and kBreakBit, so a change
  // to those constants needs a change here. Being bits, they add up without doubt: 9 can only be 1
  // + 8, repairs made and then a stop.
  t += "With --yes, these bits added up: 0 nothing to repair, 1 repairs made,\n";
  t += "4 broken links left for another run, 8 the job could not run or stopped,\n";
  t += "16 bad command line, 32 Ctrl+Break; 128+N after signal N.\n";
  return t;
}

}  // namespace korvex
