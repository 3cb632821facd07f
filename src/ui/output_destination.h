// The report output: the console, the printer or the report file TEXT.MX,
// switched with Alt+P and Alt+F. The printer is the system's print spooler:
// what is written while the printer output is on is collected and handed to
// the spooler as one job when the printer output is closed.
#pragma once

#include <string>
#include <string_view>

#include "common/session_state.h"

namespace korvex {

// Acts on CurrentKey 249 (printer on or off) or 241 (file on or off), shows
// the indicator for half a second and reopens the report output.
void ToggleOutputDestination(SessionState& s);
// (Re)opens the report output for the current switches.
void OpenReportOutput(SessionState& s);
// Writes text to the report output; the I/O result, 103 when it is closed.
IoResult WriteReport(SessionState& s, std::string_view text);
// At the end of the run, whichever way it ends: closes the report output and
// hands a pending print job to the spooler. What the spooler said when it
// refused the job, or an empty text.
std::string EndReportOutput(SessionState& s);

}  // namespace korvex
