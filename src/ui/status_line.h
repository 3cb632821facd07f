// The status line, the bottom line of the window, where every message of the
// program appears in reverse video, and the two colour switches.
#pragma once

#include <string_view>

#include "common/session_state.h"

namespace korvex {

void ShowMessage(SessionState& s, std::string_view text);
void NormalColours(SessionState& s);
void ReverseColours(SessionState& s);

}  // namespace korvex
