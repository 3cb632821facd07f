/*
 * Carries out the services that DispatchHotKeys starts for special keys. Help and the AutoExecute
 * prompt save the screen, use it and restore it, while the insert switch changes only the mode and
 * the cursor shape. Each service replaces CurrentKey before it returns, because the waiting loop
 * goes on to examine that code as if it had been typed.
 */
#include "ui/hot_keys.h"

#include "common/run_time_stop.h"
#include "common/settings_record.h"
#include "common/text_file.h"
#include "ui/keys.h"
#include "ui/macros.h"
#include "ui/output_destination.h"
#include "ui/status_line.h"

namespace korvex {

namespace {

constexpr std::string_view kHelpFileName = ".HLP";
constexpr std::size_t kFileNameLength = 80;

std::string_view Emphasis(SessionState& s, std::int16_t colour) {
  static constexpr std::string_view kEmpty;
  s.con.SetTextColour(static_cast<std::uint8_t>(colour & 0xFF));
  s.settings.LastIOResult = static_cast<std::int16_t>(WriteReport(s, kEmpty));
  s.con.Write(kEmpty);
  return kEmpty;
}

}  // namespace

std::string_view EmphasisOn(SessionState& s) { return Emphasis(s, s.settings.HighlightColour); }
std::string_view EmphasisOff(SessionState& s) { return Emphasis(s, ForegroundColour(s)); }

bool ShowHelp(SessionState& s) {
  TextFile help(s.dos);
  if (help.OpenRead(kHelpFileName) != dos::kOk) {
    s.input.CurrentKey = 0;
    return false;
  }
  NormalColours(s);
  PushScreen(s);
  s.con.ClearWindow();
  for (;;) {
    bool end = false;
    Check(help.AtEnd(end));
    if (end) break;
    FixedText<80> line;
    Check(help.ReadLine(line));
    s.con.Write(EmphasisOn(s));
    s.con.Write(line.view());
    s.con.Write(EmphasisOff(s));
    s.con.Write("\r\n");
  }
  ShowMessage(s, "Press a key");
  GetKey(s);
  PopScreen(s);
  Check(help.Close());
  std::uint8_t& key = s.input.CurrentKey;
  // A 0 means that a scan code is still waiting; returning true makes the loop in DispatchHotKeys
  // read it, so F1 pressed here shows the help again.
  if (key == 0) return true;
  // Enter and Esc pass on to the caller; another key has only dismissed the help and must not
  // count as input.
  if (key != kKeyEnter && key != kKeyEsc) key = 0;
  return false;
}

void AutoExecutePrompt(SessionState& s) {
  PushScreen(s);
  if (s.input.InsertMode)
    s.con.ShowBlockCursor();
  else
    s.con.ShowNormalCursor();
  ShowMessage(s, "AutoExecute File: ");
  const FixedText<80> name(s.con.ReadLine(kFileNameLength));
  s.con.HideCursor();
  PopScreen(s);
  if (!name.empty()) RunMacro(s, name.view());
  s.input.CurrentKey = kKeyServed;
}

void ToggleInsertMode(SessionState& s) {
  s.input.InsertMode = !s.input.InsertMode;
  if (s.input.InsertMode)
    s.con.ShowBlockCursor();
  else
    s.con.ShowNormalCursor();
  // The field editor treats 0 neither as text nor as an ending key, so editing simply goes on.
  s.input.CurrentKey = 0;
}

}  // namespace korvex
