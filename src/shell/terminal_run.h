// One session on the process's own terminal, with every way out of it turned
// into an exit code in one place.
#pragma once

#include <functional>
#include <string_view>

#include "common/session_state.h"
#include "dos/dos.h"
#include "shell/change_report.h"

namespace korvex {

// Runs body on s and turns every way out into an exit code: 0 for a normal
// end, the error number after the run-time stop (whose message is written on
// the screen), the code of any other end. end says how it ended.
int RunToItsEnd(SessionState& s, const std::function<void(SessionState&)>& body, RunEnd& end);

// Writes the lines that dos noticed (links not followed, owners not kept) on
// the error output; after the terminal is restored.
void WriteNotices(dos::Dos& dos);

// Takes over the terminal and runs body on a new session with the initials.
// A normal end gives 0; the run-time stop writes its message and gives its
// error number; Ctrl+Break and the other ends give their own codes; 1 when
// the terminal cannot be used. Every way out hands what is pending for the
// printer to the spooler (a refusal is said on the error output once the
// terminal is restored), and restores the terminal. With
// last_screen_to_stderr the last screen's text, printed when standard output
// is not a terminal, goes to the error output. After a termination signal
// (SIGTERM, SIGHUP) the run unwinds, the print job goes to the spooler, the
// terminal is restored and the signal ends the process; with end given, end
// says how the run ended and the caller ends the process by end.signal when
// it is not 0 (console::EndBySignal). at_end, when given, looks at the
// session once the run has ended, before the terminal is restored.
int RunOnTerminal(dos::Dos& dos, std::string_view initials, const std::function<void(SessionState&)>& body,
                  bool last_screen_to_stderr = false, RunEnd* end = nullptr,
                  const std::function<void(SessionState&, const RunEnd&)>& at_end = {});

}  // namespace korvex
