// Alt+D: one command line run through the user's command interpreter while
// the program waits, then the screen as it was.
#pragma once

#include "common/session_state.h"

namespace korvex {

// Asks for the command, runs it, waits for Enter and restores the screen;
// CurrentKey 26 on return.
void RunDosCommand(SessionState& s);

}  // namespace korvex
