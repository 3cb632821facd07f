/*
 * Feeds argument lists to ParseCommandLine and compares the fields of the CommandLine it returns
 * with expected values. Valid lines must fill the mode, the drives and the option fields, while
 * malformed or conflicting ones need only leave a non-empty Error. Each parse gets its whole input
 * as an argument, so no case depends on one before it. HelpText is checked apart, by searching its
 * text for fragments.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

struct Case {
  std::vector<std::string_view> args;
  char mode;
};

TEST(CommandLine, TheFirstArgumentGivesTheModeByItsFirstCharacter) {
  const Case cases[] = {
      {{}, ' '},
      {{"S"}, 'S'},
      {{"s"}, 'S'},
      {{"schedule"}, 'S'},
      {{"n"}, 'N'},
      {{"Notes"}, 'N'},
      {{"c"}, 'C'},
      {{"X"}, ' '},
      {{"1"}, ' '},
      {{""}, ' '},
      {{"", "S"}, ' '},  // only the first argument counts
      {{"S", "C"}, 'S'},
      {{"x", "S"}, ' '},
      {{"-s"}, ' '},
      {{"--drive", "C=/tmp", "n"}, 'N'},  // options stand anywhere
      {{"c", "--initials=ABC"}, 'C'},
      {{"--", "--s"}, ' '},
      {{"--", "s"}, 'S'},
  };
  // An argument that gives no mode is not an error: "X", "" and "-s" all yield a blank mode with
  // an empty Error. A single dash does not start an option, and after "--" even "--s" is an
  // ordinary argument, whose first character '-' names no mode.
  for (const Case& c : cases) {
    const CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.ModeLetter, c.mode) << ::testing::PrintToString(c.args);
    EXPECT_EQ(cl.Error, "") << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLine, Options) {
  CommandLine cl = ParseCommandLine({"--drive", "c=/srv/office", "--drive=F=/mnt/locks", "S", "--initials", "JD"});
  ASSERT_EQ(cl.Drives.size(), 2u);
  EXPECT_EQ(cl.Drives[0], (std::pair<char, std::string>{'C', "/srv/office"}));
  EXPECT_EQ(cl.Drives[1], (std::pair<char, std::string>{'F', "/mnt/locks"}));
  EXPECT_EQ(cl.Initials, "JD");
  EXPECT_TRUE(cl.InitialsGiven);
  EXPECT_TRUE(ParseCommandLine({"--help"}).Help);
  EXPECT_TRUE(ParseCommandLine({"S", "--version"}).Version);
  // The first '=' ends the option name, so the value is "Q=": drive Q with an empty directory,
  // which is accepted.
  EXPECT_EQ(ParseCommandLine({"--drive=Q="}).Drives.at(0).second, "");
  EXPECT_EQ(ParseCommandLine({"--directory=/srv/office", "S"}).Directory, "/srv/office");
  // The separate form must consume the next argument; otherwise "/srv/office" would count as the
  // first argument and the mode would be blank.
  EXPECT_EQ(ParseCommandLine({"--directory", "/srv/office", "S"}).ModeLetter, 'S');
  EXPECT_EQ(ParseCommandLine({"--printer=lp -d office", "S"}).Printer, "lp -d office");
  EXPECT_EQ(ParseCommandLine({"S", "--printer", "lpr"}).Printer, "lpr");
  EXPECT_EQ(ParseCommandLine({"S"}).Printer, "");  // the default spooler
}

TEST(CommandLine, MistakesAreErrors) {
  const std::vector<std::vector<std::string_view>> wrong = {
      {"--frobnicate"}, {"S", "--verbose"}, {"--drive"},           {"--drive", "CC=/x"}, {"--drive=1=/x"},
      {"--drive=C"},    {"--initials="},    {"--initials=ABCDEF"}, {"--initials"},       {"--helpme"},
      {"--directory"},  {"--directory="},   {"--printer"},         {"--printer="},
  };
  // The wording of Error is left open. "--helpme" shows that a known name with a tail does not
  // match, and "--initials=ABCDEF" that six characters are too many.
  for (const auto& args : wrong) EXPECT_NE(ParseCommandLine(args).Error, "") << ::testing::PrintToString(args);
}

TEST(CommandLine, TheOptionsOfTheRecordOfChanges) {
  CommandLine cl = ParseCommandLine({"--dry-run", "S", "--report=-"});
  EXPECT_TRUE(cl.DryRun);
  EXPECT_EQ(cl.Report, "-");
  EXPECT_EQ(cl.ModeLetter, 'S');
  // Assigning a new result replaces every field, so the DryRun set by the parse above must be gone
  // below.
  cl = ParseCommandLine({"--report", "out.json", "--undo-file=before.undo", "n"});
  EXPECT_EQ(cl.Report, "out.json");
  EXPECT_EQ(cl.UndoFile, "before.undo");
  EXPECT_FALSE(cl.DryRun);
  cl = ParseCommandLine({"--undo=before.undo", "--force"});
  EXPECT_EQ(cl.Undo, "before.undo");
  EXPECT_TRUE(cl.Force);
  EXPECT_EQ(cl.Error, "");
  EXPECT_EQ(ParseCommandLine({"--undo", "x.undo"}).Undo, "x.undo");
  // What cannot go together, or lacks its file.
  const std::vector<std::vector<std::string_view>> wrong = {
      {"--undo=x", "S"},
      {"--undo=x", "--dry-run"},
      {"--undo=x", "--report=-"},
      {"--undo=x", "--undo-file=y"},
      {"--force", "S"},
      {"--dry-run", "--undo-file=y", "S"},
      {"--report"},
      {"--report="},
      {"--undo-file"},
      {"--undo"},
      {"--undo-file=-", "S"},
      {"--dry-runs"},
  };
  // A lone dash is good for --report but refused for --undo-file, and --force is refused beside a
  // mode.
  for (const auto& args : wrong) EXPECT_NE(ParseCommandLine(args).Error, "") << ::testing::PrintToString(args);
}

TEST(CommandLine, HelpNamesTheModesOptionsAndDefaultInitials) {
  // Initials this odd can appear in the text only if HelpText inserts its argument.
  const std::string help = HelpText("K7Q2M");
  for (const char* part :
       {"--drive X=DIR", "--initials=TEXT", "--directory=DIR", "--printer=COMMAND", "default: lp", "K7Q2M",
        "Exit codes", "  S ", "  N ", "  C ", "--dry-run", "korvex --dry-run S", "--report=FILE",
        "korvex --report=- S | jq", "--undo-file=FILE", "korvex --undo-file=before-repair.undo N", "--undo=FILE",
        "--force", "korvex --undo=before-repair.undo"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace korvex
