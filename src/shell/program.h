// The program entry after the console is up: start values, the run's set-up,
// the file names, the one job of the run and the shut-down.
#pragma once

#include "common/session_state.h"

namespace korvex {

// Runs one whole run for mode_letter ('S', 'N', 'C' or a blank). Ends by
// returning (exit code 0) or by throwing RunTimeStop or ProgramEnd.
void ProgramEntry(SessionState& s, char mode_letter);

void StartSession(SessionState& s);
void BuildFileNames(SessionState& s);
void RunSelectedJob(SessionState& s);

}  // namespace korvex
