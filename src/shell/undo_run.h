// `korvex --undo=FILE [--force]`: puts every file that the run of an undo
// file changed back byte for byte, under the job lock in multi-user mode,
// when each still holds what that run left. It refuses, and changes
// nothing, when a file has changed since or the undo file is not whole;
// --force puts the whole copies back all the same. A damaged undo file is
// never used.
#pragma once

#include <string>
#include <string_view>

#include "common/session_state.h"
#include "dos/dos.h"
#include "dos/undo_file.h"

namespace korvex {

inline constexpr int kUndoRefused = 3;     // nothing was changed
inline constexpr int kUndoIncomplete = 4;  // a file could not be put back

struct UndoOutcome {
  int code = 0;
  std::string message;  // for the error output, one or more lines
};

// The whole undo: reads FILE, takes the lock when its run was in
// multi-user mode, and puts the files back. The exit code.
int RunUndo(dos::Dos& dos, std::string_view initials, const std::string& file, bool force);

// Whether an undo file read as contents may be used, with --force or not:
// a refusal when it may not, otherwise code 0 and no message.
UndoOutcome CheckUndoFile(const dos::UndoFileContents& contents, const std::string& file, bool force);
// Checks each file against what the run left (unless force) and puts every
// kept file back.
// The undo file is read through undo_handle when it is given (it is opened
// by its path otherwise).
UndoOutcome PutFilesBack(dos::Dos& dos, const dos::UndoFileContents& contents, const std::string& file, bool force,
                         int undo_handle = -1);
// The same inside the job lock on the lock drive of the undo file's run,
// waiting for it as a job does; Esc gives up and changes nothing.
UndoOutcome PutFilesBackUnderLock(SessionState& s, const dos::UndoFileContents& contents, const std::string& file,
                                  bool force, int undo_handle = -1);
// Whether every file of the undo file lies where its DOS name leads today
// (through trusted links, with the drives and directory this run is
// given), a temporary file beside one of them, and its lock directory is
// the lock drive's directory today: a refusal when not.
UndoOutcome CheckUndoPlaces(const dos::Dos& dos, const dos::UndoFileContents& contents, const std::string& file);

}  // namespace korvex
