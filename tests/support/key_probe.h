// Keys written as text, and a keyboard that hands them over one at a time,
// only when the program waits for a key, noting the screen at that moment.
// So a test can see where the cursor stood and what the screen showed each
// time the program asked for its next key.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/session_state.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "support/temp_dir.h"

namespace korvex::test {

// "ab<Left>c<Enter>": plain characters are typed as their own codes (any
// byte, so "\xE1" is CP437 225); names in angle brackets are keys without a
// character, or the control characters named.
inline std::vector<console::Key> KeysOf(std::string_view script) {
  struct Named {
    std::string_view name;
    console::Key key;
  };
  static constexpr Named kNames[] = {
      {"Enter", {13, 0}}, {"Esc", {27, 0}},   {"BS", {8, 0}},     {"Tab", {9, 0}},     {"CtrlB", {2, 0}},
      {"CtrlG", {7, 0}},  {"CtrlV", {22, 0}}, {"CtrlY", {25, 0}}, {"F1", {0, 59}},     {"F2", {0, 60}},
      {"F3", {0, 61}},    {"F6", {0, 64}},    {"F8", {0, 66}},    {"F9", {0, 67}},     {"F10", {0, 68}},
      {"Home", {0, 71}},  {"Up", {0, 72}},    {"PgUp", {0, 73}},  {"Left", {0, 75}},   {"Right", {0, 77}},
      {"End", {0, 79}},   {"Down", {0, 80}},  {"PgDn", {0, 81}},  {"Ins", {0, 82}},    {"Del", {0, 83}},
      {"AltA", {0, 30}},  {"AltD", {0, 32}},  {"AltE", {0, 18}},  {"AltF", {0, 33}},   {"AltI", {0, 23}},
      {"AltO", {0, 24}},  {"AltP", {0, 25}},  {"AltX", {0, 45}},  {"AltF1", {0, 104}}, {"CtrlPrtSc", {0, 114}},
  };
  std::vector<console::Key> keys;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '<') {
      keys.push_back({static_cast<std::uint8_t>(script[i]), 0});
      continue;
    }
    const std::size_t end = script.find('>', i);
    const std::string_view name = script.substr(i + 1, end - i - 1);
    bool found = false;
    for (const Named& n : kNames) {
      if (n.name != name) continue;
      keys.push_back(n.key);
      found = true;
    }
    if (!found) throw std::invalid_argument("unknown key <" + std::string(name) + ">");
    i = end;
  }
  return keys;
}

// What the screen showed when the program asked for a key.
struct Moment {
  int col = 0, row = 0;  // the cursor, absolute
  std::string rows[console::Screen::kRows];
  std::uint8_t attr_at_cursor = 0;
};

class ProbeKeyboard : public console::Keyboard {
 public:
  ProbeKeyboard& Add(std::string_view script) {
    for (const console::Key& k : KeysOf(script)) keys_.push_back(k);
    return *this;
  }
  void Watch(const console::Screen& screen) { screen_ = &screen; }

  void Poll() override {
    if (next_ == keys_.size() && !HasKey()) SetEnded();
  }
  void Wait() override {
    Note();
    if (next_ < keys_.size()) Push(keys_[next_++]);
    Poll();
  }
  void Sleep(int ms) override { slept_ms += ms; }

  std::vector<Moment> moments;  // one for every key asked for, and one at the end
  int slept_ms = 0;

 private:
  void Note() {
    Moment m;
    if (screen_ != nullptr) {
      int col = 0, row = 0;
      console::CursorShape shape;
      screen_->ReadCursorState(col, row, shape);
      m.col = col;
      m.row = row;
      char buf[console::Screen::kCols];
      for (int r = 1; r <= console::Screen::kRows; ++r) m.rows[r - 1] = std::string(screen_->RowText(r, buf));
      if (col >= 1 && col <= console::Screen::kCols) m.attr_at_cursor = screen_->At(col, row).attr;
    }
    moments.push_back(m);
  }

  std::vector<console::Key> keys_;
  std::size_t next_ = 0;
  const console::Screen* screen_ = nullptr;
};

// A session like TestSession, with the probing keyboard.
struct ProbeSession {
  TempDir dir;
  dos::Dos dos{dir.path()};
  ProbeKeyboard keys;
  console::Console con{keys};
  SessionState s{dos, con};

  ProbeSession() { keys.Watch(con.screen()); }

  std::string Row(int row) const {
    char buf[console::Screen::kCols];
    return std::string(con.screen().RowText(row, buf));
  }
};

}  // namespace korvex::test
