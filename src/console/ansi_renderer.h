// Turns the screen model into the bytes an ANSI terminal needs to show it:
// only cells that changed since the last frame are written, in the 16 text
// colours, 8 background colours and blink, with CP437 drawn as Unicode and
// the cursor's shape as DECSCUSR or, on the Linux console, as its own codes.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace korvex::console {

// How the terminal is told the cursor's shape: DECSCUSR (CSI n SP q), or the
// Linux console's CSI ? n c, which knows no DECSCUSR.
enum class CursorCodes { kDecscusr, kLinuxConsole };

// The cursor codes for the terminal type named by TERM.
CursorCodes CursorCodesFor(std::string_view term);

class AnsiRenderer {
 public:
  explicit AnsiRenderer(CursorCodes codes = CursorCodes::kDecscusr) : codes_(codes) {}

  // Appends what brings the terminal from the last frame to screen.
  void Render(const Screen& screen, int bells, std::string& out);
  // The next frame draws everything (the terminal was resized or continued).
  void Invalidate() { valid_ = false; }
  // Another program has used the terminal: its colours and cursor are
  // unknown, the cells it shows are taken as they were.
  void Forget() {
    attr_ = -1;
    style_ = -1;
    cursor_known_ = false;
  }
  // Appends what hands the terminal back: plain colours, the usual cursor,
  // and the cursor at the start of a line below what was shown.
  void Leave(const Screen& screen, std::string& out) const;
  // Plain colours and the terminal's usual cursor.
  static std::string_view ResetCodes(CursorCodes codes);

 private:
  CursorCodes codes_;
  std::array<Cell, Screen::kCols * Screen::kRows> shown_{};
  bool valid_ = false;
  int attr_ = -1;
  bool visible_ = false;
  int style_ = -1;
  bool cursor_known_ = true;
};

}  // namespace korvex::console
