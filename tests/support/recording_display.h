// A Display that keeps every frame it is shown, so tests can follow what a
// real terminal would have drawn, frame by frame.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen.h"

namespace korvex::test {

class RecordingDisplay : public console::Display {
 public:
  struct Frame {
    std::vector<std::string> rows;           // 25 rows of 80 characters
    std::vector<std::uint8_t> bottom_attrs;  // the attributes of row 25
    int bells = 0;
  };

  void Show(const console::Screen& screen, int bells) override {
    Frame f;
    char buf[console::Screen::kCols];
    for (int row = 1; row <= console::Screen::kRows; ++row) f.rows.emplace_back(screen.RowText(row, buf));
    for (int col = 1; col <= console::Screen::kCols; ++col)
      f.bottom_attrs.push_back(screen.At(col, console::Screen::kRows).attr);
    f.bells = bells;
    frames.push_back(std::move(f));
  }

  std::vector<Frame> frames;
};

}  // namespace korvex::test
