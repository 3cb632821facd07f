/*
 * Turns a parsed command line into an exit code for main, with errors on stderr and answers on
 * stdout.
 */
#include "kit/tool_command_line.h"

#include <cstdio>

namespace korvex::kit {

int CommandLineError(std::string_view program, const std::string& message) {
  // A string_view need not end in a zero byte, which %s needs.
  const std::string p(program);
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", p.c_str(), message.c_str(), p.c_str());
  return 2;
}

int AnsweredCommandLine(const ToolCommandLine& cl, std::string_view program, std::string_view usage) {
  // An error wins over --help, and --help over --version.
  if (!cl.Error.empty()) return CommandLineError(program, cl.Error);
  if (cl.Help) {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return 0;
  }
  if (cl.Version) {
    std::printf("%.*s %s\n", static_cast<int>(program.size()), program.data(), KORVEX_VERSION);
    return 0;
  }
  return -1;
}

}  // namespace korvex::kit
