#include "ui/hot_keys.h"

#include "ui/dos_command.h"

namespace korvex {

// Interim bodies: the help text, the AutoExecute prompt, the DOS command and
// the output destination are being built; until then their keys do nothing.
bool ShowHelp(SessionState& s) {
  s.input.CurrentKey = 0;
  return false;
}
void AutoExecutePrompt(SessionState& s) { s.input.CurrentKey = 26; }
void RunDosCommand(SessionState& s) { s.input.CurrentKey = 26; }

void ToggleInsertMode(SessionState& s) {
  s.input.InsertMode = !s.input.InsertMode;
  if (s.input.InsertMode)
    s.con.ShowBlockCursor();
  else
    s.con.ShowNormalCursor();
  s.input.CurrentKey = 0;
}

}  // namespace korvex
