// The one-line field editor: the user types a text into a field of fixed
// width at the cursor, with insert and overwrite, deletion, the cursor keys
// and every hot key, until a key of the ending set arrives.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/session_state.h"

namespace korvex {

// Edits FieldWidth cells from the cursor, starting from InitialText. Leaves
// the text in EditBuffer (trailing characters outside the visible set
// removed) and the ending code in CurrentKey; FieldWidth is 8 afterwards.
void EditField(SessionState& s);

// What an edit ends with: the text and the code of the key that ended it.
struct EditResult {
  FixedText<80> text;
  std::uint8_t key = 0;
};

// Edits width cells from the cursor, starting from initial. The session's
// fields above are set and left as EditField(s) leaves them, for the hot-key
// services that read them during and after the edit.
EditResult EditField(SessionState& s, std::string_view initial, int width);

// The three fixed sets of codes the editor knows.
bool InTextSet(std::uint8_t code);
bool InVisibleSet(std::uint8_t code);
bool InEndingSet(std::uint8_t code);

}  // namespace korvex
