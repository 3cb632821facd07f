// The 80x25 text screen as cells of a CP437 character and an attribute byte,
// with the window, the cursor, the text attribute and the console's own output
// rules: wrap at the window's right edge, scroll at its bottom, bell, back
// space, carriage return and line feed. Coordinates are 1-based.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace korvex::console {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Cursor shapes as start and end scan lines of an 8-line cell.
struct CursorShape {
  std::uint8_t start = 6;
  std::uint8_t end = 7;
  bool Hidden() const { return (start & 0x20) != 0; }
  bool Block() const { return !Hidden() && start <= 3; }
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};
inline constexpr CursorShape kUnderlineCursor{6, 7};
inline constexpr CursorShape kBlockCursor{0, 7};
inline constexpr CursorShape kHiddenCursor{0x20, 0};

class Screen {
 public:
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;
  static constexpr std::size_t kSaveBytes = 2 * kCols * kRows;

  Screen();

  const Cell& At(int col, int row) const { return cells_[Index(col, row)]; }
  std::string_view RowText(int row, char* buffer) const;  // the characters of a row (80 bytes)

  // Window, always within 1,1 to 80,25.
  void SetWindow(int left, int top, int right, int bottom);
  int WindowLeft() const { return left_; }
  int WindowTop() const { return top_; }
  int WindowRight() const { return right_; }
  int WindowBottom() const { return bottom_; }

  void ClearWindow();
  void ClearLineEnd();
  void MoveCursor(int col, int row);  // window-relative; outside the window: no move
  int CursorColumn() const { return cursor_col_ - left_ + 1; }
  int CursorRow() const { return cursor_row_ - top_ + 1; }
  int CursorScreenColumn() const { return cursor_col_; }
  int CursorScreenRow() const { return cursor_row_; }

  void SetTextColour(std::uint8_t c);  // 0-15; 16-31 blinking
  void SetBackColour(std::uint8_t c);  // 0-7
  std::uint8_t TextAttr() const { return attr_; }

  // Console output at the cursor in the text attribute.
  void Put(std::uint8_t c);
  void Write(std::string_view text);
  // Bells rung since the last call.
  int TakeBells();

  // Screen memory at an absolute position, continuing on the next row past
  // column 80; the cursor and the text attribute are not touched.
  void WriteDirect(std::string_view text, int row, int col, std::uint8_t attr);

  // Rectangles as 2 bytes a cell (character, attribute), row by row. False
  // when the rectangle is off the screen or the buffer is too small.
  bool SaveArea(int left, int top, int right, int bottom, std::span<std::uint8_t> buffer) const;
  bool RestoreArea(int left, int top, int right, int bottom, std::span<const std::uint8_t> buffer);

  // Absolute cursor position and shape.
  void ReadCursorState(int& col, int& row, CursorShape& shape) const;
  void SetCursorState(int col, int row, CursorShape shape);
  CursorShape Shape() const { return shape_; }
  void SetShape(CursorShape shape) { shape_ = shape; }
  // Rings the bell without writing anything.
  void Ring() { ++bells_; }

 private:
  static std::size_t Index(int col, int row) { return static_cast<std::size_t>((row - 1) * kCols + (col - 1)); }
  void LineFeed();

  std::array<Cell, kCols * kRows> cells_{};
  int left_ = 1, top_ = 1, right_ = kCols, bottom_ = kRows;
  int cursor_col_ = 1, cursor_row_ = 1;
  std::uint8_t attr_ = 0x07;
  CursorShape shape_ = kUnderlineCursor;
  int bells_ = 0;
};

}  // namespace korvex::console
