// The command line of the kit's programs: one directory, options beginning
// with "--" anywhere on the line, a lone "--" ending them, --help and
// --version (also -h and -V; any other argument with one dash is a mistake,
// not a directory); each program's own options go to its option function.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::kit {

struct ToolCommandLine {
  std::string Directory;  // empty when none was given
  bool Help = false;
  bool Version = false;
  std::string Error;  // not empty: the line is wrong
};

// option(arg, i, error) tells whether arg at args[i] is one of the program's
// options; it may take a value (moving i past it) and set error.
template <typename Option>
ToolCommandLine ParseToolCommandLine(const std::vector<std::string_view>& args, Option option) {
  ToolCommandLine cl;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size() && cl.Error.empty(); ++i) {
    const std::string_view arg = args[i];
    if (!options_ended && (arg == "-h" || arg == "-V")) {
      (arg == "-h" ? cl.Help : cl.Version) = true;
    } else if (!options_ended && arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
      cl.Error = "unknown option " + std::string(arg);
    } else if (options_ended || arg.substr(0, 2) != "--") {
      if (!cl.Directory.empty())
        cl.Error = "one directory only: " + std::string(arg);
      else if (arg.empty())
        cl.Error = "the directory is an empty name";
      else
        cl.Directory = std::string(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help") {
      cl.Help = true;
    } else if (arg == "--version") {
      cl.Version = true;
    } else if (!option(arg, i, cl.Error)) {
      cl.Error = "unknown option " + std::string(arg);
    }
  }
  return cl;
}

// Tells of a bad command line on the error output; the exit code 2.
int CommandLineError(std::string_view program, const std::string& message);
// Ends the run of a line that is wrong (2) or asks for --help or --version
// (0) with what they print; -1 when the program goes on.
int AnsweredCommandLine(const ToolCommandLine& cl, std::string_view program, std::string_view usage);

}  // namespace korvex::kit
