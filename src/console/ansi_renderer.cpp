#include "console/ansi_renderer.h"

#include <utility>

#include "console/cp437.h"

namespace korvex::console {

namespace {

// The ANSI colour number of each of the eight DOS colours.
constexpr std::array<int, 8> kAnsiOfDos = {0, 4, 2, 6, 1, 5, 3, 7};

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

}  // namespace

void AnsiRenderer::Render(const Screen& screen, int bells, std::string& out) {
  bool hidden = false;
  if (!valid_) {
    out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    attr_ = -1;
    style_ = -1;
    hidden = true;
  }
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
  if (hidden) visible_ = false;
  if (bells > 0) out += '\a';
  AppendMove(out, screen.CursorScreenColumn(), screen.CursorScreenRow());
  const CursorShape shape = screen.Shape();
  const bool known = std::exchange(cursor_known_, true);
  if (shape.Hidden()) {
    if (visible_ || !known) out += "\x1b[?25l";
    visible_ = false;
    return;
  }
  const int style = shape.Block() ? 1 : 3;  // blinking block or blinking underline
  if (style != style_) {
    out += "\x1b[" + std::to_string(style) + " q";
    style_ = style;
  }
  if (!visible_ || !known) out += "\x1b[?25h";
  visible_ = true;
}

void AnsiRenderer::Leave(const Screen& screen, std::string& out) {
  out += "\x1b[0m\x1b[?25h\x1b[0 q";
  AppendMove(out, screen.CursorScreenColumn(), screen.CursorScreenRow());
  if (screen.CursorScreenColumn() != 1) out += "\r\n";
}

}  // namespace korvex::console
