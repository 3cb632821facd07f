// korvex-inspect: tells what is in a data directory of the suite and what is
// broken in it, without changing anything: every file is opened for reading
// only and no lock is taken. Exit code 0 when nothing is broken, 1 when
// something is, 2 for a bad command line.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "kit/inspection.h"
#include "kit/report.h"
#include "kit/tool_command_line.h"
#include "shell/command_line.h"

using namespace korvex;

namespace {

constexpr const char* kProgram = "korvex-inspect";
constexpr const char* kUsage =
    "Usage: korvex-inspect [OPTION]... [DIR]\n"
    "Shows what is in the suite's data directory DIR (default: the current one)\n"
    "and what is broken there. Nothing is changed and no lock is taken.\n\n"
    "Options:\n"
    "  --drive X=DIR     drive letter X names directory DIR (repeatable); every\n"
    "                    letter names the data directory unless mapped\n"
    "  --directory=DIR   the data directory, as DIR\n"
    "  --verbose         every file, every broken link and every problem\n"
    "  --json            the same content as JSON\n"
    "  -h, --help        show this text and exit\n"
    "  -V, --version     show the version and exit\n\n"
    "Exit codes: 0 nothing broken, 1 something broken, 2 bad command line.\n";

// Hands back the exit code, so that main can report an error and leave in one statement.
int Fail(const std::string& message) { return kit::CommandLineError(kProgram, message); }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  std::vector<std::pair<char, std::string>> drives;
  std::string directory;
  bool json = false, verbose = false;
  const kit::ToolCommandLine cl =
      kit::ParseToolCommandLine(args, [&](std::string_view arg, std::size_t& i, std::string& error) {
        if (arg == "--json") {
          json = true;
        } else if (arg == "--verbose") {
          verbose = true;
        } else if (IsOption(arg, "--drive")) {
          std::string value;
          std::pair<char, std::string> drive;
          if (!TakeValue(arg, "--drive", args, i, value))
            error = kDriveNeedsValue;
          else if (error = ParseDriveValue(value, drive); error.empty())
            drives.push_back(std::move(drive));
        } else if (IsOption(arg, "--directory")) {
          if (!TakeValue(arg, "--directory", args, i, directory) || directory.empty()) error = kDirectoryNeedsValue;
        } else {
          return false;
        }
        return true;
      });
  if (const int code = kit::AnsweredCommandLine(cl, kProgram, kUsage); code >= 0) return code;
  if (!cl.Directory.empty()) {
    if (!directory.empty()) return Fail("one data directory only: " + cl.Directory);
    directory = cl.Directory;
  }
  dos::Dos dos;
  if (const std::string why = PrepareDirectories(directory, drives, dos); !why.empty()) return Fail(why);
  // The data directory is now the current one, whichever way it was named.
  const kit::Inspection found = kit::Inspect(dos, ".");
  const std::string text = json ? kit::JsonText(found) : verbose ? kit::VerboseText(found) : kit::SummaryText(found);
  std::fputs(text.c_str(), stdout);
  for (const std::string& line : dos.TakeNotices()) std::fprintf(stderr, "%s\n", line.c_str());
  return found.Broken() == 0 ? 0 : 1;
}
