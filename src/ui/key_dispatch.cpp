#include "ui/key_dispatch.h"

#include "ui/dos_command.h"
#include "ui/hot_keys.h"
#include "ui/keys.h"
#include "ui/output_destination.h"

namespace korvex {

namespace {

constexpr std::uint8_t kCtrlB = 2;
constexpr std::uint8_t kCtrlV = 22;

// Scan codes whose keys start a service instead of giving a code.
constexpr std::uint8_t kScanF1 = 59, kScanAltF1 = 104, kScanF8 = 66, kScanAltA = 30, kScanIns = 82;

}  // namespace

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
    key = kKeyEnd;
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

}  // namespace korvex
