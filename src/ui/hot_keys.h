// The services some keys start wherever the program waits for a key: help
// text, AutoExecute prompt, insert mode; and the two emphasis switches of the
// help text. The DOS command and the output destination have rooms of their
// own.
#pragma once

#include <string_view>

#include "common/session_state.h"

namespace korvex {

// Help display of F1 and Alt+F1: the file .HLP, then "Press a key". Leaves
// 13, 27 or 0 in CurrentKey; true when the key pressed was the first half of
// a key without a character, whose second half the dispatch then takes as a
// new key. Without the file: 0 and nothing shown.
bool ShowHelp(SessionState& s);
// F8 and Alt+A: asks for a file name and runs it as a macro; CurrentKey 26.
// The name is read into a buffer of its own, so a field being edited keeps
// its text.
void AutoExecutePrompt(SessionState& s);
// Ins: switches InsertMode and the cursor shape; CurrentKey 0.
void ToggleInsertMode(SessionState& s);

// Emphasis starts (the highlight colour) or ends (the normal text colour).
// Each gives the empty text to be written where it happens, and writes that
// text to the report output and the console, keeping the I/O result in
// LastIOResult.
std::string_view EmphasisOn(SessionState& s);
std::string_view EmphasisOff(SessionState& s);

}  // namespace korvex
