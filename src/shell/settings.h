// The settings file Q-D-RATE.DAT: its two readings at start-up, the colours
// derived from it and the reset of the run's flags.
#pragma once

#include <cstdint>

#include "common/session_state.h"

namespace korvex {

// Field offsets in the settings record.
inline constexpr std::size_t kDataDriveOffset = 6;
inline constexpr std::size_t kLockDriveOffset = 8;
inline constexpr std::size_t kBackgroundColourOffset = 17;
inline constexpr std::size_t kForegroundColourOffset = 19;
inline constexpr std::size_t kMultiUserSettingOffset = 369;
inline constexpr const char* kSettingsFileName = "Q-D-RATE.DAT";

std::int16_t ForegroundColour(const SessionState& s);
std::int16_t BackgroundColour(const SessionState& s);

void ResetSession(SessionState& s);
void LoadSessionSettings(SessionState& s);
void LoadColourSettings(SessionState& s);
void ApplyColours(SessionState& s);
// Multi-user mode is on for a value that is not zero and at most 1000.
bool MultiUserOf(Real6 setting);

}  // namespace korvex
