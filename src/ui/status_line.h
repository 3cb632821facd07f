// The status line, the bottom line of the window, where every message of the
// program appears in reverse video, and the two colour switches.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/session_state.h"

namespace korvex {

// The status line is row 25 of the whole-screen window. Progress during a
// repair pass goes straight into screen memory there from column 28, black
// on light grey, without moving the cursor.
inline constexpr int kStatusRow = 25;
inline constexpr int kProgressColumn = 28;
inline constexpr std::uint8_t kProgressAttribute = 0x70;

void ShowMessage(SessionState& s, std::string_view text);
void NormalColours(SessionState& s);
void ReverseColours(SessionState& s);

}  // namespace korvex
