// The services some keys start wherever the program waits for a key: help
// text, AutoExecute prompt, insert mode, DOS command, output destination.
#pragma once

#include "common/session_state.h"

namespace korvex {

// Help display of F1 and Alt+F1. Leaves 13, 27 or 0 in CurrentKey; true
// when the key pressed at "Press a key" was the first half of a key without
// a character, whose second half the dispatch then takes as a new key.
bool ShowHelp(SessionState& s);
// F8 and Alt+A: asks for a file name and runs it as a macro; CurrentKey 26.
void AutoExecutePrompt(SessionState& s);
// Ins: switches InsertMode and the cursor shape; CurrentKey 0.
void ToggleInsertMode(SessionState& s);

}  // namespace korvex
