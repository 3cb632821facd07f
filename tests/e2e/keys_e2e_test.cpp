// The key kit in a real 80x25 terminal, through the test-only prompt
// program: every key of the table as the terminal sends it, the DOS command
// on the real terminal, the help text, a macro answering a question and the
// printer output through a real spooler command.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_run.h"
#include "support/settings_file.h"

namespace korvex::test {
namespace {

struct Data {
  TempDir dir;
  Data() { SettingsFile{}.WriteTo(dir); }
  std::string Text(const char* name) const {
    if (!dir.Exists(name)) return "(none)";
    const Bytes b = dir.Read(name);
    return std::string(b.begin(), b.end());
  }
};

TmuxRun::Options Prompt(const std::string& args) { return {.args = args, .program = PromptBinary()}; }

// Waits until row 1 is exactly text.
bool Row1Is(TmuxRun& run, const std::string& text, int timeout_ms = 3000) {
  for (int waited = 0; waited <= timeout_ms; waited += 20) {
    const auto screen = run.Screen();
    if (!screen.empty() && screen[0] == text) return true;
    run.WaitFor("\x01", 20);  // no such text: just a pause that keeps looking
  }
  return false;
}

// Waits until the file holds text ("(none)" while it is missing).
bool FileHolds(TmuxRun& run, const Data& d, const char* name, const std::string& text, int timeout_ms = 5000) {
  for (int waited = 0; waited <= timeout_ms; waited += 20) {
    if (d.Text(name) == text) return true;
    run.WaitFor("\x01", 20);
  }
  return false;
}

bool ScreenBecomes(TmuxRun& run, const std::vector<std::string>& want, int timeout_ms = 3000) {
  for (int waited = 0; waited <= timeout_ms; waited += 20) {
    if (run.Screen() == want) return true;
    run.WaitFor("\x01", 20);
  }
  return false;
}

// q ends the prompt program: exit code 0 and the terminal as before.
void QuitCleanly(TmuxRun& run) {
  run.Keys("q");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
}

TEST(KeysEndToEnd, EveryKeyOfTheTableReachesTheProgramAsItsCode) {
  Data d;
  TmuxRun run(d.dir.path(), Prompt("keys"));
  ASSERT_TRUE(run.WaitFor("Key?"));
  struct Case {
    const char* keys;    // as tmux names them
    const char* prompt;  // a service's prompt to answer with Enter first
    std::string code;
  };
  const Case cases[] = {
      {"F2", nullptr, "0"},
      {"F3", nullptr, "247"},
      {"F6", nullptr, "28"},
      {"F10", nullptr, "28"},
      {"F9", nullptr, "25"},
      {"Home", nullptr, "248"},
      {"Up", nullptr, "251"},
      {"PPage", nullptr, "253"},
      {"Left", nullptr, "224"},
      {"Right", nullptr, "228"},
      {"End", nullptr, "225"},
      {"Down", nullptr, "252"},
      {"NPage", nullptr, "254"},
      {"DC", nullptr, "7"},
      {"M-e", nullptr, "226"},
      {"M-i", nullptr, "246"},
      {"M-o", nullptr, "245"},
      {"M-p", nullptr, "249"},
      {"M-f", nullptr, "241"},
      {"M-x", nullptr, "243"},
      {"M-1", nullptr, "0"},
      {"C-b", nullptr, "225"},
      {"C-v", nullptr, "28"},
      {"F1", nullptr, "0"},  // no help file here
      {"M-F1", nullptr, "0"},
      {"IC", nullptr, "0 insert"},
      {"IC", nullptr, "0"},
      {"F8", "AutoExecute File:", "26"},
      {"M-a", "AutoExecute File:", "26"},
      {"M-d", "DOS command:", "26"},
  };
  int n = 0;
  for (const Case& c : cases) {
    run.Keys(c.keys);
    if (c.prompt != nullptr) {
      ASSERT_TRUE(run.WaitFor(c.prompt)) << c.keys;
      run.Keys("Enter");
    }
    ++n;
    EXPECT_TRUE(Row1Is(run, "key " + std::to_string(n) + ": code " + c.code))
        << c.keys << " " << ::testing::PrintToString(run.Screen());
  }
  QuitCleanly(run);
}

TEST(KeysEndToEnd, AltDRunsARealCommandWhoseOutputStaysUntilEnter) {
  Data d;
  TmuxRun run(d.dir.path(), Prompt("keys"));
  ASSERT_TRUE(run.WaitFor("Key?"));
  run.Keys("x");
  ASSERT_TRUE(Row1Is(run, "key 1: code 120"));
  const auto before = run.Screen();
  run.Keys("M-d");
  ASSERT_TRUE(run.WaitFor("DOS command:"));
  run.Keys("-l 'echo visible-output; touch made.txt'");
  EXPECT_TRUE(run.WaitFor("DOS command: echo visible-output; touch made.txt"));
  run.Keys("Enter");
  ASSERT_TRUE(run.WaitFor("To continue, press <─┘"));
  const auto waiting = run.Screen();
  EXPECT_EQ(waiting[0], "visible-output");
  EXPECT_EQ(d.Text("made.txt"), "");
  // Other keys do not end the wait.
  run.Keys("F6");
  run.Keys("y");
  EXPECT_EQ(run.Screen(), waiting);
  run.Keys("Enter");
  // The screen as it was, where the program then shows the code 26 it got.
  auto restored = before;
  restored[0] = "key 2: code 26";
  EXPECT_TRUE(ScreenBecomes(run, restored)) << ::testing::PrintToString(run.Screen());
  QuitCleanly(run);
}

TEST(KeysEndToEnd, TheCommandHasTheTerminalInItsNormalModeAndCtrlCStopsOnlyIt) {
  Data d;
  TmuxRun run(d.dir.path(), Prompt("keys"));
  ASSERT_TRUE(run.WaitFor("Key?"));
  const auto before = run.Screen();
  // A command that reads a line: the terminal echoes it and Enter ends it.
  run.Keys("M-d");
  ASSERT_TRUE(run.WaitFor("DOS command:"));
  run.Keys("-l 'read line; echo \"got $line\" > got.txt'");
  run.Keys("Enter");
  run.Keys("-l hello");
  EXPECT_TRUE(run.WaitFor("hello"));
  run.Keys("Enter");
  ASSERT_TRUE(run.WaitFor("To continue, press"));
  EXPECT_EQ(d.Text("got.txt"), "got hello\n");
  run.Keys("Enter");
  auto restored = before;
  restored[0] = "key 1: code 26";
  ASSERT_TRUE(ScreenBecomes(run, restored)) << ::testing::PrintToString(run.Screen());
  // Ctrl+C ends a long command; the program goes on.
  run.Keys("M-d");
  ASSERT_TRUE(run.WaitFor("DOS command:"));
  run.Keys("-l 'touch started.txt; sleep 30; touch late.txt'");
  run.Keys("Enter");
  ASSERT_TRUE(FileHolds(run, d, "started.txt", ""));
  run.Keys("C-c");
  ASSERT_TRUE(run.WaitFor("To continue, press", 3000));
  run.Keys("Enter");
  EXPECT_TRUE(Row1Is(run, "key 2: code 26"));
  EXPECT_FALSE(d.dir.Exists("late.txt"));
  QuitCleanly(run);
}

TEST(KeysEndToEnd, F1ShowsTheHelpFileUntilAKey) {
  Data d;
  d.dir.Write(".HLP", "Help line one\r\nHelp line two\r\n");
  TmuxRun run(d.dir.path(), Prompt("keys"));
  ASSERT_TRUE(run.WaitFor("Key?"));
  run.Keys("F1");
  ASSERT_TRUE(run.WaitFor("Press a key"));
  const auto help = run.Screen();
  EXPECT_EQ(help[0], "Help line one");
  EXPECT_EQ(help[1], "Help line two");
  EXPECT_EQ(help[2], "");
  EXPECT_EQ(help[24], "Press a key");
  run.Keys("Escape");
  EXPECT_TRUE(Row1Is(run, "key 1: code 27"));
  EXPECT_EQ(run.Screen()[2], "Keys are shown above; q ends.");
  QuitCleanly(run);
}

TEST(KeysEndToEnd, F8RunsAMacroThatAnswersTheQuestion) {
  Data d;
  d.dir.Write("ANSWER.MAC", "y\r\n");
  TmuxRun run(d.dir.path(), Prompt("answer"));
  ASSERT_TRUE(run.WaitFor("Proceed?"));
  run.Keys("F8");
  ASSERT_TRUE(run.WaitFor("AutoExecute File:"));
  run.Keys("-l answer.mac");
  run.Keys("Enter");
  EXPECT_TRUE(Row1Is(run, "answer Y"));
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST(KeysEndToEnd, AltPSendsTheReportToThePrinterCommand) {
  Data d;
  TmuxRun run(d.dir.path(), Prompt("answer --printer='cat > printed.txt'"));
  ASSERT_TRUE(run.WaitFor("Proceed?"));
  run.Keys("M-p");
  EXPECT_TRUE(run.WaitFor("toPRNT"));
  run.Keys("w");
  run.Keys("w");
  EXPECT_EQ(d.Text("printed.txt"), "(none)");  // a job is printed when it is whole
  run.Keys("M-p");
  EXPECT_TRUE(run.WaitFor("toSCRN"));
  EXPECT_TRUE(FileHolds(run, d, "printed.txt", "REPORT LINE\r\nREPORT LINE\r\n")) << d.Text("printed.txt");
  run.Keys("n");
  EXPECT_TRUE(Row1Is(run, "answer N"));
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST(KeysEndToEnd, WhatIsPendingForThePrinterIsPrintedAtEveryWayOut) {
  struct Case {
    const char* end_key;
    int exit_code;
  };
  const Case cases[] = {{"y", 0}, {"e", 101}, {"C-c", 255}};  // normal end, run-time stop, Ctrl+Break
  for (const Case& c : cases) {
    Data d;
    TmuxRun run(d.dir.path(), Prompt("answer --printer='cat > printed.txt'"));
    ASSERT_TRUE(run.WaitFor("Proceed?")) << c.end_key;
    run.Keys("M-p");
    ASSERT_TRUE(run.WaitFor("toPRNT")) << c.end_key;
    // Ctrl+Break drops the keys that wait, so each key is taken first.
    for (int waited = 0; run.WaitFor("toPRNT", 0) && waited < 3000; waited += 20) run.WaitFor("\x01", 20);
    run.Keys("w");
    ASSERT_TRUE(Row1Is(run, "report lines 1")) << c.end_key;
    run.Keys(c.end_key);
    EXPECT_EQ(run.WaitExit(), c.exit_code) << c.end_key;
    EXPECT_EQ(d.Text("printed.txt"), "REPORT LINE\r\n") << c.end_key;
    EXPECT_EQ(run.SttyAfter(), run.SttyBefore()) << c.end_key;
  }
}

TEST(KeysEndToEnd, ASpoolerThatRefusesIsToldAboutAndTheProgramGoesOn) {
  Data d;
  TmuxRun run(d.dir.path(), Prompt("answer --printer='echo no paper >&2; exit 1'"));
  ASSERT_TRUE(run.WaitFor("Proceed?"));
  run.Keys("M-p");
  run.Keys("w");
  run.Keys("M-p");
  EXPECT_TRUE(run.WaitFor("Not printed: no paper"));
  EXPECT_TRUE(run.WaitFor("Proceed?"));
  run.Keys("y");
  EXPECT_EQ(run.WaitExit(), 0);
  // The job was kept and tried again at the end; still refused, and said so.
  bool said = false;
  for (const std::string& line : run.Lines())
    said = said || line.find("korvex: a print job was not printed: no paper") != std::string::npos;
  EXPECT_TRUE(said) << ::testing::PrintToString(run.Lines());
}

}  // namespace
}  // namespace korvex::test
