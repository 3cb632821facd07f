// One session on the process's own terminal, with every way out of it turned
// into an exit code in one place.
#pragma once

#include <functional>
#include <string_view>

#include "common/session_state.h"
#include "dos/dos.h"

namespace korvex {

// Takes over the terminal and runs body on a new session with the initials.
// A normal end gives 0; the run-time stop writes its message and gives its
// error number; Ctrl+Break and the other ends give their own codes; 1 when
// the terminal cannot be used. Every way out hands what is pending for the
// printer to the spooler (a refusal is said on the error output once the
// terminal is restored), and restores the terminal.
int RunOnTerminal(dos::Dos& dos, std::string_view initials, const std::function<void(SessionState&)>& body);

}  // namespace korvex
