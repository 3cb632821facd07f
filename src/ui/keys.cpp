#include "ui/keys.h"

#include <array>

#include "ui/dos_command.h"
#include "ui/hot_keys.h"
#include "ui/output_destination.h"

namespace korvex {

namespace {

constexpr std::uint8_t kCtrlB = 2;
constexpr std::uint8_t kCtrlV = 22;
constexpr std::uint8_t kEnd = 225;

// Scan codes whose keys start a service instead of giving a code.
constexpr std::uint8_t kScanF1 = 59, kScanAltF1 = 104, kScanF8 = 66, kScanAltA = 30, kScanIns = 82;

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
  t[79] = kEnd;               // End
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
    const bool command = s.input.MacroCommandKeys[0];
    queue = queue.view().substr(1);
    s.input.MacroCommandKeys >>= 1;
    if (c != '_') {
      s.input.CurrentKey = static_cast<std::uint8_t>(c);
      s.input.CommandKey = command;
      return;
    }
  }
  s.input.CurrentKey = s.con.ReadKeyCode();
  s.input.CommandKey = false;
}

void DispatchHotKeys(SessionState& s) {
  // The help service hands a key without a character back to this step.
  while (s.input.CurrentKey == 0 && s.con.KeyWaiting()) {
    const std::uint8_t scan = s.con.ReadKeyCode();
    s.input.CommandKey = true;
    if (scan == kScanF1 || scan == kScanAltF1) {
      if (ShowHelp(s)) continue;
    } else if (scan == kScanF8 || scan == kScanAltA) {
      AutoExecutePrompt(s);
    } else if (scan == kScanIns) {
      ToggleInsertMode(s);
    } else {
      s.input.CurrentKey = CodeOfScan(scan);
    }
    break;
  }
  std::uint8_t& key = s.input.CurrentKey;
  if (key == kCtrlV) {
    key = kKeyDone;
    s.input.CommandKey = true;
  }
  if (key == kCtrlB) {
    key = kEnd;
    s.input.CommandKey = true;
  }
  if (key == kKeyDosCommand) RunDosCommand(s);
}

void WaitForKey(SessionState& s, std::uint8_t k1, std::uint8_t k2, std::uint8_t k3, std::uint8_t k4, std::uint8_t k5) {
  for (;;) {
    GetKey(s);
    std::uint8_t& key = s.input.CurrentKey;
    if (key >= 'a' && key <= 'z') key = static_cast<std::uint8_t>(key - 'a' + 'A');
    DispatchHotKeys(s);
    if (key >= 32 && key <= 126) {
      s.con.Put(static_cast<char>(key));
      s.con.Put('\b');
    }
    if (key == kKeyFileOutput || key == kKeyPrinterOutput) ToggleOutputDestination(s);
    if (key == k1 || key == k2 || key == k3 || key == k4 || key == k5) return;
  }
}

void AnswerWithoutKey(SessionState& s, std::uint8_t code) {
  s.input.CurrentKey = code;
  s.input.CommandKey = false;
  if (code < 32 || code > 126) return;
  s.con.Put(static_cast<char>(code));
  s.con.Put('\b');
}

void PushScreen(SessionState& s) {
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
  if (s.input.InsertMode)
    s.con.ShowBlockCursor();
  else
    s.con.ShowNormalCursor();
}

}  // namespace korvex
