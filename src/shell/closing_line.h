// The account of a run on standard error, once the terminal is restored:
// for a run that chose a job, what it did or why it did nothing, and with
// --yes the exit status in bits that a script can test. Both are made from a
// RunSummary, which the shell fills from the job's counts.
#pragma once

#include <cstdint>
#include <string>

#include "common/job_counts.h"
#include "common/problems.h"
#include "common/session_state.h"
#include "shell/change_report.h"

namespace korvex {

// The exit bits of --yes, OR-ed together.
inline constexpr int kRepairsMade = 1;
inline constexpr int kLinksLeft = 4;
inline constexpr int kJobNotDone = 8;
inline constexpr int kUsageBit = 16;
inline constexpr int kBreakBit = 32;

struct RunSummary {
  bool Ran = false;  // the session ran at all (the terminal could be used)
  char Mode = ' ';
  std::string ModeWord;  // the argument that chose the mode
  bool DryRun = false;
  bool Yes = false;
  RunEnd End;
  bool InputEnded = false;  // the input ended while a question waited for a key
  JobCounts Counts;
  ProblemCounts Repairs;  // the links erased, by problem; cascades only when explained
  // No job ran because a file could not be opened: its DOS name, its path
  // and the error; the settings file, a month's note file, the client file.
  std::string NotOpened, NotOpenedPath;
  std::uint16_t NotOpenedError = 0;
  bool SettingsMissing = false;
  // The lock: still held by another workstation when the wait ended.
  bool LockBusy = false;
  bool LockGaveUp = false;  // the --wait time passed (otherwise Esc)
  std::string LockOwner;
  int WaitSeconds = 0;
  // With --yes, after the pass.
  std::int32_t LinksLeft = 0;
  bool ClientsChanged = false;
  // The report or the undo file was asked for and not completed.
  bool FilesIncomplete = false;
};

// Fills r from the session of a run that has ended as end says: the job's
// counts, the lock, the file that could not be opened. With r.Yes the job's
// databases are checked again after the pass, for reading only, as the run
// has left them: the links another run would erase, and for mode C whether
// any byte of the client files changed.
void SummarizeRun(SessionState& s, const RunEnd& end, RunSummary& r);

// The lines for standard error, each ending with a line end; empty for a
// run that chose no job.
std::string ClosingLines(const RunSummary& r);

// The exit status of a run with --yes.
int ExitBits(const RunSummary& r);

}  // namespace korvex
