/*
 * Feeds argument lists, without a program name, to ParseCommandLine and compares the fields of the
 * CommandLine it returns. A mistake in the line comes back as a non-empty Error, not as an
 * exception, and the tests ask only whether that text is empty, so its wording may change freely.
 * UsageExitCode is checked on the result of a failed parse, and HelpText on the pieces its text
 * must contain. The tests share no state, and each parse starts from its own list.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

struct Case {
  std::vector<std::string_view> args;
  // The expected ModeLetter in upper case, or a blank when the line selects no job.
  char mode;
};

// Case is folded and the rest of the word ignored: "schedule" gives 'S' just as "s" does. An empty
// first argument still takes the place of the mode, so the "S" after it is not looked at.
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
      {{"--drive", "C=/tmp", "n"}, 'N'},  // options stand anywhere
      {{"c", "--initials=ABC"}, 'C'},
      {{"--", "--s"}, ' '},
      {{"--", "s"}, 'S'},
      {{"--", "-s"}, ' '},  // after "--" a dash is a mode's first character
  };
  for (const Case& c : cases) {
    const CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.ModeLetter, c.mode) << ::testing::PrintToString(c.args);
    // Checked for the blank modes too: an unknown mode word such as "X" or "1" selects no job but
    // is not a mistake, unlike an unknown option.
    EXPECT_EQ(cl.Error, "") << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLine, Options) {
  // Only the first '=' after the drive letter separates: "--drive=F=/mnt/locks" gives the pair 'F'
  // and "/mnt/locks". The letter is stored in upper case, and the pairs keep the order of the
  // line.
  CommandLine cl = ParseCommandLine({"--drive", "c=/srv/office", "--drive=F=/mnt/locks", "S", "--initials", "JD"});
  ASSERT_EQ(cl.Drives.size(), 2u);
  EXPECT_EQ(cl.Drives[0], (std::pair<char, std::string>{'C', "/srv/office"}));
  EXPECT_EQ(cl.Drives[1], (std::pair<char, std::string>{'F', "/mnt/locks"}));
  EXPECT_EQ(cl.Initials, "JD");
  EXPECT_TRUE(cl.InitialsGiven);
  EXPECT_TRUE(ParseCommandLine({"--help"}).Help);
  EXPECT_TRUE(ParseCommandLine({"S", "--version"}).Version);
  // Nothing after the second '=' is accepted as an empty directory, while "--drive=C", which lacks
  // that '=', is an error.
  EXPECT_EQ(ParseCommandLine({"--drive=Q="}).Drives.at(0).second, "");
  EXPECT_EQ(ParseCommandLine({"--directory=/srv/office", "S"}).Directory, "/srv/office");
  // Shows that the separate value is consumed: left over, "/srv/office" would be the first
  // argument and the mode would be a blank.
  EXPECT_EQ(ParseCommandLine({"--directory", "/srv/office", "S"}).ModeLetter, 'S');
  EXPECT_EQ(ParseCommandLine({"--printer=lp -d office", "S"}).Printer, "lp -d office");
  EXPECT_EQ(ParseCommandLine({"S", "--printer", "lpr"}).Printer, "lpr");
  EXPECT_EQ(ParseCommandLine({"S"}).Printer, "");  // the default spooler
}

// Changed: an argument with one dash was the mode "-" and ran no job; -h and
// -V are --help and --version, and any other is a mistake.
TEST(CommandLine, ArgumentsWithOneDash) {
  EXPECT_TRUE(ParseCommandLine({"-h"}).Help);
  EXPECT_TRUE(ParseCommandLine({"S", "-V"}).Version);
  // Letters are matched by case and as a whole: "-H" is not "-h", and "-help" is not read as "-h"
  // with something after it.
  for (const std::vector<std::string_view>& args :
       std::vector<std::vector<std::string_view>>{{"-s"}, {"-n", "S"}, {"S", "-x"}, {"-"}, {"-H"}, {"-help"}}) {
    const CommandLine cl = ParseCommandLine(args);
    EXPECT_NE(cl.Error, "") << ::testing::PrintToString(args);
  }
}

// --yes, --month and --wait, and the exit code of a wrong line: 2, or 16
// wherever --yes stands.
TEST(CommandLine, TheOptionsOfAnUnattendedRun) {
  CommandLine cl = ParseCommandLine({"--yes", "N", "--month=MAR 91", "--wait", "600"});
  EXPECT_EQ(cl.Error, "");
  EXPECT_TRUE(cl.Yes);
  EXPECT_EQ(cl.Month, "MAR 91");
  EXPECT_EQ(cl.WaitSeconds, 600);
  // Without --wait an unattended run gets 60 seconds; zero, on the next line, is a valid value of
  // its own.
  EXPECT_EQ(ParseCommandLine({"--yes", "S"}).WaitSeconds, 60);
  EXPECT_EQ(ParseCommandLine({"--yes", "--wait=0", "C"}).Error, "");
  EXPECT_EQ(ParseCommandLine({"--yes"}).Error, "");     // no job: nothing to answer
  EXPECT_FALSE(ParseCommandLine({"--", "--yes"}).Yes);  // after "--", a mode word
  struct Wrong {
    std::vector<std::string_view> args;
    // Whether the parse must still report Yes although the line is wrong.
    bool yes;
  };
  const Wrong wrong[] = {
      {{"--yes", "N"}, true},                       // no month
      {{"--month=0391", "N"}, false},               // --month without --yes
      {{"--wait=5", "S"}, false},                   // --wait without --yes
      {{"--yes", "--month=0391", "S"}, true},       // a month for another mode
      {{"--yes", "--wait=x", "S"}, true},           // not seconds
      {{"--yes", "--wait=-1", "S"}, true},          //
      {{"--yes", "--wait=86401", "S"}, true},       // more than a day
      {{"--yes", "--wait", "S"}, true},             // S taken as the value
      {{"--yes", "--undo=x.undo"}, true},           // an undo asks nothing
      {{"S", "--frobnicate", "--yes"}, true},       // --yes after the mistake
      {{"--initials=ABCDEF", "S", "--yes"}, true},  //
  };
  for (const Wrong& w : wrong) {
    const CommandLine c = ParseCommandLine(w.args);
    EXPECT_NE(c.Error, "") << ::testing::PrintToString(w.args);
    // The code is taken from the parsed Yes, not from the table. If parsing gave up at
    // "--frobnicate", the --yes behind it would be missed and the code would be 2 instead of 16.
    EXPECT_EQ(UsageExitCode(c.Yes), w.yes ? 16 : 2) << ::testing::PrintToString(w.args);
  }
}

TEST(CommandLine, MistakesAreErrors) {
  // Among the drives, "CC" is more than one letter, "1" is no letter and "C" has no directory
  // part. Six initials are too many, and "--helpme" must not pass as a longer --help.
  const std::vector<std::vector<std::string_view>> wrong = {
      {"--frobnicate"}, {"S", "--verbose"}, {"--drive"},           {"--drive", "CC=/x"}, {"--drive=1=/x"},
      {"--drive=C"},    {"--initials="},    {"--initials=ABCDEF"}, {"--initials"},       {"--helpme"},
      {"--directory"},  {"--directory="},   {"--printer"},         {"--printer="},
  };
  for (const auto& args : wrong) EXPECT_NE(ParseCommandLine(args).Error, "") << ::testing::PrintToString(args);
}

TEST(CommandLine, TheOptionsOfTheRecordOfChanges) {
  CommandLine cl = ParseCommandLine({"--dry-run", "S", "--report=-"});
  EXPECT_TRUE(cl.DryRun);
  EXPECT_EQ(cl.Report, "-");
  EXPECT_EQ(cl.ModeLetter, 'S');
  cl = ParseCommandLine({"--report", "out.json", "--undo-file=before.undo", "n"});
  EXPECT_EQ(cl.Report, "out.json");
  EXPECT_EQ(cl.UndoFile, "before.undo");
  EXPECT_FALSE(cl.DryRun);
  // An undo is a complete line without a mode, and --force is accepted only beside it: "--force S"
  // is among the mistakes below.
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
      {"--report", "S"},  // S is the report's name: no mode
      {"--report=out.json"},
      {"--undo-file=x.undo"},
      {"--undo-file=x.undo", "X"},
  };
  // "X" alone parses without an error, but together with --undo-file it is one, since a file for
  // the record needs a job to run. A "-" is accepted as the name for --report but not for
  // --undo-file.
  for (const auto& args : wrong) EXPECT_NE(ParseCommandLine(args).Error, "") << ::testing::PrintToString(args);
}

TEST(CommandLine, HelpNamesTheModesOptionsAndDefaultInitials) {
  const std::string help = HelpText("K7Q2M");
  // The blanks inside some parts matter: "  S " finds the mode's own entry, where a bare "S" would
  // also match inside "SECONDS". Order and layout of the text are not checked.
  for (const char* part : {"--drive X=DIR",
                           "--initials=TEXT",
                           "--directory=DIR",
                           "--printer=COMMAND",
                           "default: lp",
                           "K7Q2M",
                           "Exit codes",
                           "  S ",
                           "  N ",
                           "  C ",
                           "--dry-run",
                           "korvex --dry-run S",
                           "--report=FILE",
                           "korvex --report=- S | jq",
                           "--undo-file=FILE",
                           "korvex --undo-file=before-repair.undo N",
                           "--undo=FILE",
                           "--force",
                           "korvex --undo=before-repair.undo",
                           "  --force ",
                           "--yes",
                           "--month=TEXT",
                           "--wait=SECONDS",
                           "korvex --yes --wait=600 --undo-file=",
                           "-h, --help",
                           "-V, --version",
                           "16 bad command line"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace korvex
