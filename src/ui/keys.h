// The key core: the next key from the macro queue or the keyboard, the
// one-byte internal codes of keys without a character, and the stack of
// three saved screens that the pop-ups share. The services that keys start
// build on it; ui/key_dispatch.h, above both, runs them.
#pragma once

#include <cstdint>

#include "common/session_state.h"

namespace korvex {

// Internal key codes that more than one room names.
inline constexpr std::uint8_t kKeyEnter = 13;
inline constexpr std::uint8_t kKeyEsc = 27;
inline constexpr std::uint8_t kKeyDone = 28;    // F6, F10, Ctrl+V, Ctrl+Backslash
inline constexpr std::uint8_t kKeyServed = 26;  // a service ran and used the key up
inline constexpr std::uint8_t kKeyLeft = 224;
inline constexpr std::uint8_t kKeyEnd = 225;
inline constexpr std::uint8_t kKeyRight = 228;
inline constexpr std::uint8_t kKeyDosCommand = 229;
inline constexpr std::uint8_t kKeyFileOutput = 241;
inline constexpr std::uint8_t kKeyPrinterOutput = 249;

// The next code into CurrentKey: the first character of MacroQueue ("_"
// reads one key from the keyboard instead), or a key from the keyboard. A
// key without a character gives 0 and leaves its scan code waiting.
void GetKey(SessionState& s);

// The answer code given without a key (with AnswerYes): into CurrentKey,
// and echoed at the cursor as WaitForKey echoes a typed answer.
void AnswerWithoutKey(SessionState& s, std::uint8_t code);

// The internal code of a scan code that has no service of its own (0 for one
// the table does not list).
std::uint8_t CodeOfScan(std::uint8_t scan);

// Saves the whole screen with the cursor into the lowest free level; nothing
// when all three are in use.
void PushScreen(SessionState& s);
// Restores the highest level in use and frees it, then shows the cursor
// shape of the insert mode.
void PopScreen(SessionState& s);

}  // namespace korvex
