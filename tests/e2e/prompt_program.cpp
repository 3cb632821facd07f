// korvex_prompt: a test-only program that waits at the prompts of the key
// kit in a real terminal, as the jobs will, so that the end-to-end tests can
// type keys at them. Built only with the tests.
//
//   korvex_prompt keys [OPTION]...    shows the code of every key (GetKey and
//                                     DispatchHotKeys) until q
//   korvex_prompt answer [OPTION]...  asks a yes-or-no question (WaitForKey);
//                                     W writes a line to the report output
//                                     and counts it on row 1, Y and N end
//                                     the run, E ends it with the run-time
//                                     stop 101
//   korvex_prompt job YYYY-MM-DD [OPTION]... MODE
//                                     runs korvex's job of MODE with today
//                                     set to that date
// The options are korvex's.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_time_stop.h"
#include "dos/dos.h"
#include "shell/command_line.h"
#include "shell/program.h"
#include "shell/terminal_run.h"
#include "ui/key_dispatch.h"
#include "ui/keys.h"
#include "ui/output_destination.h"
#include "ui/status_line.h"

using namespace korvex;

namespace {

// Shows text on row 1, in place of what was there.
void Show(SessionState& s, const std::string& text) {
  s.con.WriteDirect(std::string(80, ' '), 1, 1, 0x07);
  s.con.WriteDirect(text, 1, 1, 0x07);
}

void ShowKeys(SessionState& s) {
  s.con.WriteDirect("Keys are shown above; q ends.", 3, 1, 0x07);
  for (int n = 1;; ++n) {
    ShowMessage(s, "Key? ");
    GetKey(s);
    DispatchHotKeys(s);
    const std::uint8_t code = s.input.CurrentKey;
    Show(s, "key " + std::to_string(n) + ": code " + std::to_string(code) + (s.input.InsertMode ? " insert" : ""));
    if (code == 'q') return;
  }
}

void Answer(SessionState& s) {
  s.con.WriteDirect("A question waits below; W writes a report line.", 3, 1, 0x07);
  for (int lines = 1;; ++lines) {
    ShowMessage(s, "Proceed? ");
    WaitForKey(s, 'Y', 'N', 'W', 'E', 'E');
    if (s.input.CurrentKey == 'E') throw RunTimeStop{dos::kDiskWriteError, SourcePlace::current()};
    if (s.input.CurrentKey != 'W') break;
    WriteReport(s, "REPORT LINE\r\n");
    Show(s, "report lines " + std::to_string(lines));
  }
  Show(s, std::string("answer ") + static_cast<char>(s.input.CurrentKey));
  s.con.Pause(300);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "keys";
  const int first = mode == "job" ? 3 : 2;
  const std::vector<std::string_view> args(argv + std::min(argc, first), argv + argc);
  const CommandLine cl = ParseCommandLine(args);
  dos::Dos dos;
  if (!cl.Printer.empty()) dos.SetPrinterCommand(cl.Printer);
  if (mode == "job") {
    dos::Date today;
    if (argc < 3 || std::sscanf(argv[2], "%d-%d-%d", &today.year, &today.month, &today.day) != 3) return 2;
    dos.SetToday(today);
    return RunOnTerminal(dos, cl.InitialsGiven ? cl.Initials : "TEST",
                         [&](SessionState& s) { ProgramEntry(s, cl.ModeLetter); });
  }
  return RunOnTerminal(dos, "TEST", [&](SessionState& s) {
    StartSession(s);
    s.con.SetWindow(1, 1, 80, 25);
    if (mode == "answer")
      Answer(s);
    else
      ShowKeys(s);
  });
}
