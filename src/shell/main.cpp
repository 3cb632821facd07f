// korvex: repairs the suite's databases. Parses the command line, takes over
// the terminal, runs one job and turns every way out into an exit code.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/session_state.h"
#include "dos/dos.h"
#include "locks/lock_files.h"
#include "shell/command_line.h"
#include "shell/program.h"
#include "shell/terminal_run.h"

using namespace korvex;

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "korvex: %s\nTry 'korvex --help'.\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const CommandLine cl = ParseCommandLine(args);
  if (!cl.Error.empty()) return Fail(cl.Error);

  // Everything below sees DIR as the directory the program was started in.
  if (!cl.Directory.empty()) {
    const std::string why = dos::ChangeDirectory(cl.Directory);
    if (!why.empty()) return Fail("--directory " + cl.Directory + ": " + why);
  }
  dos::Dos dos;
  const std::string initials = cl.InitialsGiven ? cl.Initials : DefaultInitials(dos.ThisWorkstation());
  if (cl.Help) {
    std::fputs(HelpText(initials).c_str(), stdout);
    return 0;
  }
  if (cl.Version) {
    std::puts("korvex " KORVEX_VERSION);
    return 0;
  }
  for (const auto& [letter, dir] : cl.Drives) {
    if (!dir.empty() && !dos::DirectoryExists(dir))
      return Fail("--drive " + std::string(1, letter) + "=" + dir + ": not a directory");
    dos.MapDrive(letter, dir);
  }
  if (!cl.Printer.empty()) dos.SetPrinterCommand(cl.Printer);

  return RunOnTerminal(dos, initials, [&](SessionState& s) { ProgramEntry(s, cl.ModeLetter); });
}
