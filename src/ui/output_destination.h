// The report output: the console, the printer or the report file TEXT.MX,
// switched with Alt+P and Alt+F.
#pragma once

#include "common/session_state.h"

namespace korvex {

// Acts on CurrentKey 249 (printer on or off) or 241 (file on or off), shows
// the indicator for half a second and reopens the report output.
void ToggleOutputDestination(SessionState& s);
// (Re)opens the report output for the current switches.
void OpenReportOutput(SessionState& s);

}  // namespace korvex
