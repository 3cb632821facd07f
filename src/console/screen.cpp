/*
 * Keeps the text screen as a flat array of cells and changes it the way console output would. Text
 * goes through Write and Put, which place cells in the current attribute, advance the cursor and
 * call LineFeed to scroll the window. WriteDirect and RestoreArea go straight to the cells and
 * leave cursor, window and attribute alone. The cursor is stored in screen coordinates; only
 * MoveCursor takes window-relative ones.
 */
#include "console/screen.h"

#include <algorithm>
#include <utility>

namespace korvex::console {

Screen::Screen() = default;

// The view points into buffer, so it lasts only as long as that does, and no terminating zero is
// written.
std::string_view Screen::RowText(int row, char* buffer) const {
  for (int c = 1; c <= kCols; ++c) buffer[c - 1] = static_cast<char>(At(c, row).ch);
  return {buffer, static_cast<std::size_t>(kCols)};
}

// A bad rectangle leaves the old window in place. A good one also homes the cursor, which could
// otherwise lie outside the new bounds.
void Screen::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kCols || bottom > kRows || left > right || top > bottom) return;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  cursor_col_ = left_;
  cursor_row_ = top_;
}

void Screen::ClearWindow() {
  for (int r = top_; r <= bottom_; ++r)
    for (int c = left_; c <= right_; ++c) cells_[Index(c, r)] = Cell{' ', attr_};
  cursor_col_ = left_;
  cursor_row_ = top_;
}

void Screen::ClearLineEnd() {
  for (int c = cursor_col_; c <= right_; ++c) cells_[Index(c, cursor_row_)] = Cell{' ', attr_};
}

void Screen::MoveCursor(int col, int row) {
  const int c = left_ + col - 1;
  const int r = top_ + row - 1;
  if (col < 1 || row < 1 || c > right_ || r > bottom_) return;
  cursor_col_ = c;
  cursor_row_ = r;
}

void Screen::SetTextColour(std::uint8_t c) {
  // Blink is bit 7 of the attribute: 20 becomes 0x84, colour 4 blinking. A colour of 0 to 15 turns
  // blinking off, since only the background bits of the old attribute are kept.
  const std::uint8_t colour = c > 15 ? static_cast<std::uint8_t>((c & 0x0F) | 0x80) : c;
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (colour & 0x8F));
}

void Screen::SetBackColour(std::uint8_t c) { attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((c & 0x07) << 4)); }

void Screen::LineFeed() {
  if (cursor_row_ < bottom_) {
    ++cursor_row_;
    return;
  }
  // Rows are copied from the top down, so each is read before it is overwritten.
  for (int r = top_; r < bottom_; ++r)
    for (int c = left_; c <= right_; ++c) cells_[Index(c, r)] = cells_[Index(c, r + 1)];
  for (int c = left_; c <= right_; ++c) cells_[Index(c, bottom_)] = Cell{' ', attr_};
}

void Screen::Put(std::uint8_t c) {
  switch (c) {
    case 7: ++bells_; return;
    case 8:
      if (cursor_col_ > left_) --cursor_col_;
      break;
    case 10: LineFeed(); break;
    case 13: cursor_col_ = left_; break;
    default:
      cells_[Index(cursor_col_, cursor_row_)] = Cell{c, attr_};
      // The wrap comes right after the last column is filled, so a character in the window's
      // bottom right cell scrolls at once.
      if (++cursor_col_ > right_) {
        cursor_col_ = left_;
        LineFeed();
      }
  }
}

void Screen::Write(std::string_view text) {
  const auto control = [](char c) { return c == 7 || c == 8 || c == 10 || c == 13; };
  std::size_t k = 0;
  while (k < text.size()) {
    // A run of ordinary characters that fits before the window's right edge
    // goes into the cells at once, as Put would place them one by one.
    const int room = right_ - cursor_col_ + 1;
    // The run stops one cell short of the right edge, leaving the wrap to Put. With the cursor at
    // 78 and the edge at 80, two characters are copied and Put places the third.
    std::size_t n = 0;
    while (room > 0 && k + n < text.size() && n < static_cast<std::size_t>(room) - 1 && !control(text[k + n])) ++n;
    if (n == 0) {
      Put(static_cast<std::uint8_t>(text[k++]));
      continue;
    }
    Cell* at = &cells_[Index(cursor_col_, cursor_row_)];
    for (std::size_t i = 0; i < n; ++i) at[i] = Cell{static_cast<std::uint8_t>(text[k + i]), attr_};
    cursor_col_ += static_cast<int>(n);
    k += n;
  }
}

int Screen::TakeBells() { return std::exchange(bells_, 0); }

void Screen::WriteDirect(std::string_view text, int row, int col, std::uint8_t attr) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return;
  std::size_t at = Index(col, row);
  for (char c : text) {
    if (at >= cells_.size()) break;
    cells_[at++] = Cell{static_cast<std::uint8_t>(c), attr};
  }
}

namespace {
// The rectangle lies on the screen and its cells fit in size bytes.
bool AreaFits(int left, int top, int right, int bottom, std::size_t size) {
  if (left < 1 || top < 1 || right > Screen::kCols || bottom > Screen::kRows || left > right || top > bottom)
    return false;
  // A full screen needs 2 * 80 * 25 = 4000 bytes.
  return size >= static_cast<std::size_t>(2 * (right - left + 1) * (bottom - top + 1));
}
}  // namespace

bool Screen::SaveArea(int left, int top, int right, int bottom, std::span<std::uint8_t> buffer) const {
  if (!AreaFits(left, top, right, bottom, buffer.size())) return false;
  std::size_t k = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      buffer[k++] = At(c, r).ch;
      buffer[k++] = At(c, r).attr;
    }
  return true;
}

bool Screen::RestoreArea(int left, int top, int right, int bottom, std::span<const std::uint8_t> buffer) {
  if (!AreaFits(left, top, right, bottom, buffer.size())) return false;
  std::size_t k = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      cells_[Index(c, r)] = Cell{buffer[k], buffer[k + 1]};
      k += 2;
    }
  return true;
}

void Screen::ReadCursorState(int& col, int& row, CursorShape& shape) const {
  col = cursor_col_;
  row = cursor_row_;
  shape = shape_;
}

// The shape is set even when the position is refused, and the position is checked against the
// screen, not the window.
void Screen::SetCursorState(int col, int row, CursorShape shape) {
  if (col >= 1 && col <= kCols && row >= 1 && row <= kRows) {
    cursor_col_ = col;
    cursor_row_ = row;
  }
  shape_ = shape;
}

}  // namespace korvex::console
