// The fields of the settings record that the program reads, and the two
// colours that every screen uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "common/real6.h"
#include "common/session_state.h"

namespace korvex {

// The settings file, in the current directory; one record.
inline constexpr const char* kSettingsFileName = "Q-D-RATE.DAT";

inline constexpr std::size_t kDataDriveOffset = 6;
inline constexpr std::size_t kLockDriveOffset = 8;
inline constexpr std::size_t kBackgroundColourOffset = 17;
inline constexpr std::size_t kForegroundColourOffset = 19;
inline constexpr std::size_t kMultiUserSettingOffset = 369;

// Multi-user mode is on for a value that is not zero and at most 1000.
inline bool MultiUserOf(Real6 setting) { return !(setting == Real6(0.0)) && setting <= Real6(1000.0); }

inline std::int16_t ForegroundColour(const SessionState& s) {
  return GetInt16(s.settings.Record, kForegroundColourOffset);
}
inline std::int16_t BackgroundColour(const SessionState& s) {
  return GetInt16(s.settings.Record, kBackgroundColourOffset);
}

}  // namespace korvex
