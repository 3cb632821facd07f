#include "ui/keys.h"

#include <array>

namespace korvex {

namespace {

// Internal code of every scan code the program knows; 0 for the rest.
constexpr std::array<std::uint8_t, 256> kScanCodes = [] {
  std::array<std::uint8_t, 256> t{};
  t[61] = 247;                // F3
  t[64] = t[68] = kKeyDone;   // F6, F10
  t[67] = 25;                 // F9
  t[71] = 248;                // Home
  t[72] = 251;                // Up
  t[73] = 253;                // PgUp
  t[75] = kKeyLeft;           // Left
  t[77] = kKeyRight;          // Right
  t[79] = kKeyEnd;            // End
  t[80] = 252;                // Down
  t[81] = 254;                // PgDn
  t[83] = 7;                  // Del
  t[18] = 226;                // Alt+E
  t[23] = 246;                // Alt+I
  t[24] = 245;                // Alt+O
  t[25] = kKeyPrinterOutput;  // Alt+P
  t[32] = kKeyDosCommand;     // Alt+D
  t[33] = kKeyFileOutput;     // Alt+F
  t[45] = 243;                // Alt+X
  t[114] = 240;               // Ctrl+PrtSc
  return t;
}();

}  // namespace

std::uint8_t CodeOfScan(std::uint8_t scan) { return kScanCodes[scan]; }

void GetKey(SessionState& s) {
  FixedText<160>& queue = s.input.MacroQueue;
  if (!queue.empty()) {
    const char c = queue.At(1);
    // Bit 0 belongs to the first character of the queue. Text and bits move on together, or later
    // characters would get the wrong command flag.
    const bool command = s.input.MacroCommandKeys[0];
    queue = queue.view().substr(1);
    s.input.MacroCommandKeys >>= 1;
    // An underscore is used up and one key is read from the console in its place: the queue "A_B"
    // gives A, then a typed key, then B.
    if (c != '_') {
      s.input.CurrentKey = static_cast<std::uint8_t>(c);
      s.input.CommandKey = command;
      return;
    }
  }
  s.input.CurrentKey = s.con.ReadKeyCode();
  s.input.CommandKey = false;
}

void AnswerWithoutKey(SessionState& s, std::uint8_t code) {
  s.input.CurrentKey = code;
  s.input.CommandKey = false;
  if (code < 32 || code > 126) return;
  s.con.Put(static_cast<char>(code));
  s.con.Put('\b');
}

void PushScreen(SessionState& s) {
  // Takes the lowest free level, while PopScreen takes the highest one in use, so nested screens
  // come back in reverse order. Each push needs its own pop.
  for (SavedScreen& level : s.input.ScreenStack) {
    if (level.InUse) continue;
    s.con.SaveArea(1, 1, 80, 25, level.Cells);
    s.con.ReadCursorState(level.Column, level.Row, level.Shape);
    level.InUse = true;
    return;
  }
}

void PopScreen(SessionState& s) {
  auto& stack = s.input.ScreenStack;
  for (auto level = stack.rbegin(); level != stack.rend(); ++level) {
    if (!level->InUse) continue;
    s.con.RestoreArea(1, 1, 80, 25, level->Cells);
    s.con.SetCursorState(level->Column, level->Row, level->Shape);
    level->InUse = false;
    break;
  }
  // The cursor shape follows the present insert mode and overrides the saved shape; this step runs
  // even if no level was in use.
  if (s.input.InsertMode)
    s.con.ShowBlockCursor();
  else
    s.con.ShowNormalCursor();
}

}  // namespace korvex
