// AutoExecute keystroke files: the characters of a text file put into the
// macro queue, from where GetKey delivers them as if they were typed. A few
// characters stand for keys that have no character of their own.
#pragma once

#include <string_view>

#include "common/session_state.h"

namespace korvex {

// Replaces MacroQueue with the keys of the file name (cut to 14 characters);
// a file that cannot be opened leaves the queue empty, without a message.
void RunMacro(SessionState& s, std::string_view name);

}  // namespace korvex
