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
    s.dos.RunCommand(Utf8Of(s.status.WorkLine.view()));  // its outcome is not examined
    s.con.TakeTerminalBack();
    Check(WriteReport(s, "\r\n"));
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
