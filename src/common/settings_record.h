// The fields of the settings record that the program reads, and the two
// colours that every screen uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "common/session_state.h"

namespace korvex {

inline constexpr std::size_t kDataDriveOffset = 6;
inline constexpr std::size_t kLockDriveOffset = 8;
inline constexpr std::size_t kBackgroundColourOffset = 17;
inline constexpr std::size_t kForegroundColourOffset = 19;
inline constexpr std::size_t kMultiUserSettingOffset = 369;

inline std::int16_t ForegroundColour(const SessionState& s) {
  return GetInt16(s.settings.Record, kForegroundColourOffset);
}
inline std::int16_t BackgroundColour(const SessionState& s) {
  return GetInt16(s.settings.Record, kBackgroundColourOffset);
}

}  // namespace korvex
