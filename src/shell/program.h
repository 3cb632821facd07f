// The program entry after the console is up: start values, the run's set-up,
// the file names, the one job of the run and the shut-down.
#pragma once

#include <string>
#include <string_view>

#include "common/run_time_stop.h"
#include "common/session_state.h"

namespace korvex {

// Runs one whole run for mode_letter ('S', 'N', 'C' or a blank). Ends by
// returning (exit code 0) or by throwing RunTimeStop or ProgramEnd.
void ProgramEntry(SessionState& s, char mode_letter);

void StartSession(SessionState& s);
void BuildFileNames(SessionState& s);
// The ten data file names on drive d, those of each database.
FileNames FileNamesOf(char d);
void RunSelectedJob(SessionState& s);

// The line for standard error after a run-time stop, once the terminal is
// restored: the file by its DOS name and its path, the operation and what
// went wrong, such as "korvex: C:M--WORK.QDF (/srv/data/M--WORK.QDF): write:
// file not open". A stop that no file operation caused is named by its
// number and place.
std::string StopLine(const dos::Dos& dos, const RunTimeStop& stop);
// The same line for the last failed file operation; empty when none failed.
std::string FailureLine(const dos::Dos& dos);

}  // namespace korvex
