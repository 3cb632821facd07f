/*
 * Compares the screen with shown_, the cells last sent, and appends only the escape codes and text
 * that make up the difference. attr_, style_ and visible_ remember what the terminal was last
 * told, so that codes already in force are not sent again; -1 in the first two matches nothing and
 * forces the next code out. Each frame ends by placing the cursor and settling its shape and
 * visibility.
 */
#include "console/ansi_renderer.h"

#include <utility>

#include "console/cp437.h"

namespace korvex::console {

namespace {

// The ANSI colour number of each of the eight DOS colours.
constexpr std::array<int, 8> kAnsiOfDos = {0, 4, 2, 6, 1, 5, 3, 7};

// The leading 0 resets the terminal first, so blink from an earlier cell does not linger.
// Attribute 0x1E has foreground 14 and background 1: 90 + 3 and 40 + 4, giving ESC[0;93;44m.
void AppendSgr(std::string& out, std::uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  out += "\x1b[0;";
  if (attr & 0x80) out += "5;";
  out += std::to_string(fg < 8 ? 30 + kAnsiOfDos[fg] : 90 + kAnsiOfDos[fg - 8]);
  out += ';';
  out += std::to_string(40 + kAnsiOfDos[bg]);
  out += 'm';
}

void AppendMove(std::string& out, int col, int row) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(col);
  out += 'H';
}

std::size_t Index(int col, int row) { return static_cast<std::size_t>((row - 1) * Screen::kCols + col - 1); }

// The code of each shape: DECSCUSR's blinking block (1) and blinking underline
// (3); the Linux console's hidden (1), underline (2) and full block (6).
enum Style { kBlockStyle, kUnderlineStyle, kHiddenStyle };

// DECSCUSR has no hidden shape, so nothing is written for it here; Render hides that cursor with
// ESC[?25l.
void AppendStyle(std::string& out, CursorCodes codes, Style style) {
  if (codes == CursorCodes::kLinuxConsole) {
    static constexpr std::array<const char*, 3> kLinux = {"\x1b[?6c", "\x1b[?2c", "\x1b[?1c"};
    out += kLinux[static_cast<std::size_t>(style)];
  } else if (style != kHiddenStyle) {
    out += style == kBlockStyle ? "\x1b[1 q" : "\x1b[3 q";
  }
}

}  // namespace

CursorCodes CursorCodesFor(std::string_view term) {
  // "linux", and its variants such as "linux-16color".
  return term == "linux" || term.starts_with("linux-") ? CursorCodes::kLinuxConsole : CursorCodes::kDecscusr;
}

std::string_view AnsiRenderer::ResetCodes(CursorCodes codes) {
  return codes == CursorCodes::kLinuxConsole ? "\x1b[0m\x1b[?25h\x1b[?0c" : "\x1b[0m\x1b[?25h\x1b[0 q";
}

void AnsiRenderer::Render(const Screen& screen, int bells, std::string& out) {
  bool hidden = false;
  if (!valid_) {
    out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    attr_ = -1;
    style_ = -1;
    hidden = true;
  }
  // Each row is sent as one run from its first to its last changed cell. If columns 5 and 9
  // changed, 5 to 9 are all written, which needs a single cursor move.
  for (int row = 1; row <= Screen::kRows; ++row) {
    int first = 0, last = 0;
    for (int col = 1; col <= Screen::kCols; ++col) {
      if (valid_ && shown_[Index(col, row)] == screen.At(col, row)) continue;
      if (first == 0) first = col;
      last = col;
    }
    if (first == 0) continue;
    if (!hidden) {
      out += "\x1b[?25l";  // no cursor flicker while cells are written
      hidden = true;
    }
    AppendMove(out, first, row);
    for (int col = first; col <= last; ++col) {
      const Cell& cell = screen.At(col, row);
      if (cell.attr != attr_) {
        AppendSgr(out, cell.attr);
        attr_ = cell.attr;
      }
      AppendUtf8(out, Cp437ToUnicode(cell.ch));
      shown_[Index(col, row)] = cell;
    }
  }
  valid_ = true;
  // The cursor was switched off for drawing, so the code below must see it as off to switch it on
  // again.
  if (hidden) visible_ = false;
  // However many bells were counted since the last frame, one is sent.
  if (bells > 0) out += '\a';
  AppendMove(out, screen.CursorScreenColumn(), screen.CursorScreenRow());
  const CursorShape shape = screen.Shape();
  // After Forget, visible_ may no longer be true of the terminal, so show or hide is sent once
  // regardless.
  const bool known = std::exchange(cursor_known_, true);
  const Style style = shape.Hidden() ? kHiddenStyle : shape.Block() ? kBlockStyle : kUnderlineStyle;
  if (style != style_) {
    AppendStyle(out, codes_, style);
    style_ = style;
  }
  if (style == kHiddenStyle) {
    if (visible_ || !known) out += "\x1b[?25l";
    visible_ = false;
    return;
  }
  if (!visible_ || !known) out += "\x1b[?25h";
  visible_ = true;
}

void AnsiRenderer::Leave(const Screen& screen, std::string& out) const {
  out += ResetCodes(codes_);
  AppendMove(out, screen.CursorScreenColumn(), screen.CursorScreenRow());
  if (screen.CursorScreenColumn() != 1) out += "\r\n";
}

}  // namespace korvex::console
