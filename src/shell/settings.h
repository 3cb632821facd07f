// The settings file Q-D-RATE.DAT: its two readings at start-up, the colours
// derived from it and the reset of the run's flags.
#pragma once

#include <cstdint>

#include "common/session_state.h"
#include "common/settings_record.h"

namespace korvex {

void ResetSession(SessionState& s);
void LoadSessionSettings(SessionState& s);
void LoadColourSettings(SessionState& s);
void ApplyColours(SessionState& s);

}  // namespace korvex
