// The dispatch of the keys that start a service wherever the program waits
// for a key: help, AutoExecute, insert mode, the DOS command and the output
// switches. It sits above both the key core (ui/keys.h) and the services,
// which use the key core themselves; the key core knows none of them.
#pragma once

#include <cstdint>

#include "common/session_state.h"

namespace korvex {

// Turns a waiting scan code after a 0 into its internal code and runs the
// hot-key services of the keys and codes that have one.
void DispatchHotKeys(SessionState& s);
// Repeats until CurrentKey is one of the five: GetKey, a to z as capitals,
// DispatchHotKeys, printable codes echoed at the cursor without moving it,
// the output switches acted on.
void WaitForKey(SessionState& s, std::uint8_t k1, std::uint8_t k2, std::uint8_t k3, std::uint8_t k4, std::uint8_t k5);

}  // namespace korvex
