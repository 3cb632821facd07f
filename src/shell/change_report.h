// The change report of --report and --dry-run: one JSON document with the
// run (mode, data directory, dry run or not), every change the record of
// changes holds, the totals of each file and how the run ended. The format
// is described in the README and in docs/change-report.schema.json.
#pragma once

#include <string>

#include "changes/file_changes.h"

namespace korvex {

// How a run ended, as the report tells it.
struct RunEnd {
  enum class How { kNormal, kRunTimeStop, kBreak, kEarlyEnd };
  How how = How::kNormal;
  int exit_code = 0;
  std::string message;       // the run-time stop's message
  std::string stop_line;     // the line for the error output: the run-time stop's, or an early end's
  int signal = 0;            // the termination signal that ended the run, or 0
  bool input_ended = false;  // kBreak because the input ended at a wait for a key
};

std::string ChangeReport(changes::FileChanges& changes, const RunEnd& end);

}  // namespace korvex
