#include "ui/status_line.h"

#include <algorithm>
#include <array>

#include "common/settings_record.h"

namespace korvex {

namespace {
// Only the low byte of a colour value reaches the console.
std::uint8_t Low(std::int16_t colour) { return static_cast<std::uint8_t>(colour & 0xFF); }
}  // namespace

void NormalColours(SessionState& s) {
  s.con.SetTextColour(Low(ForegroundColour(s)));
  s.con.SetBackColour(Low(BackgroundColour(s)));
}

void ReverseColours(SessionState& s) {
  s.con.SetBackColour(Low(s.settings.ReverseBackground));
  s.con.SetTextColour(Low(s.settings.ReverseForeground));
}

void ShowMessage(SessionState& s, std::string_view text) {
  const FixedText<80> message(text);
  const std::size_t length = message.size();
  ReverseColours(s);
  s.con.MoveCursor(1, s.con.WindowBottom() - s.con.WindowTop() + 1);
  // Every character counts towards the 79 columns, control characters too.
  std::array<char, 80> line;
  line.fill(' ');
  message.view().copy(line.data(), length);
  s.con.Write(std::string_view(line.data(), std::max<std::size_t>(length, 79)));
  s.con.MoveCursor(static_cast<int>(length) + 1, s.con.CursorRow());
  s.status.WorkLine = message;
  NormalColours(s);
}

}  // namespace korvex
