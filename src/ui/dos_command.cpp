#include "ui/dos_command.h"

#include <string>

#include "common/run_time_stop.h"
#include "console/cp437.h"
#include "ui/keys.h"
#include "ui/output_destination.h"
#include "ui/status_line.h"

namespace korvex {

namespace {

constexpr std::size_t kLineLength = 80;

// The typed line is in the screen's character set; the shell reads UTF-8.
std::string Utf8Of(std::string_view line) {
  std::string out;
  for (char c : line) console::AppendUtf8(out, console::Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

}  // namespace

void RunDosCommand(SessionState& s) {
  PushScreen(s);
  ShowMessage(s, "DOS command: ");
  s.status.WorkLine = s.con.ReadLine(kLineLength);
  const bool ran = !s.status.WorkLine.empty();
  if (ran) {
    s.con.MoveCursor(1, 1);
    s.con.ClearWindow();
    // The command has the terminal to itself, in its normal mode; what it
    // shows stays readable until Enter.
    s.con.HandTerminalOver();
    // Its outcome is not examined. Nothing tells what a command that ran did
    // to the data files, so they count as changed: the lock then stays after
    // a later stop.
    if (s.dos.RunCommand(Utf8Of(s.status.WorkLine.view())) == dos::kOk) s.dos.NoteDataChanged();
    // The line end after the command's output: on the console it reaches the
    // terminal behind that output, so its last line stays visible above the
    // message; a report output that could not be opened gets none.
    const ReportSink sink = s.output.ReportOutput;
    s.con.TakeTerminalBack(sink == ReportSink::kConsole ? "\r\n" : "");
    if (sink != ReportSink::kClosed) Check(WriteReport(s, "\r\n"));
    ShowMessage(s, "To continue, press <\xC4\xD9");
    do {
      GetKey(s);
    } while (s.input.CurrentKey != kKeyEnter && s.input.CurrentKey != kKeyDone);
  }
  PopScreen(s);
  if (ran) s.con.RepaintScreen();  // every cell, over what the command left
  s.input.CurrentKey = kKeyServed;
}

}  // namespace korvex
