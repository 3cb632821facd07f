// Turns the screen model into the bytes an ANSI terminal needs to show it:
// only cells that changed since the last frame are written, in the 16 text
// colours, 8 background colours and blink, with CP437 drawn as Unicode and
// the cursor's shape as DECSCUSR.
#pragma once

#include <array>
#include <string>

#include "console/screen.h"

namespace korvex::console {

class AnsiRenderer {
 public:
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
  static void Leave(const Screen& screen, std::string& out);

 private:
  std::array<Cell, Screen::kCols * Screen::kRows> shown_{};
  bool valid_ = false;
  int attr_ = -1;
  bool visible_ = false;
  int style_ = -1;
  bool cursor_known_ = true;
};

}  // namespace korvex::console
