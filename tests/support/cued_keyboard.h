// Keys that arrive when the status line shows a given message, so that a test
// can press a key at the very moment a pass shows a record, or change a file
// then. The program takes keys in whenever it asks whether one is waiting.
// When the program waits for a key and no cue gives one, the input ends (as
// Ctrl+Break does).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"

namespace korvex::test {

class CuedKeyboard : public console::Keyboard {
 public:
  void Watch(const console::Screen& screen) { screen_ = &screen; }

  // Once row 25 begins with cue: action runs, then keys are queued.
  CuedKeyboard& OnMessage(std::string cue, std::vector<console::Key> keys, std::function<void()> action = {}) {
    cues_.push_back({std::move(cue), std::move(keys), std::move(action), false});
    return *this;
  }
  static console::Key Char(char c) { return {static_cast<std::uint8_t>(c), 0}; }
  static console::Key Scan(std::uint8_t scan) { return {0, scan}; }

  bool AllMet() const {
    for (const Cue& c : cues_)
      if (!c.met) return false;
    return true;
  }

  void Poll() override {
    if (screen_ == nullptr) return;
    char buf[console::Screen::kCols];
    const std::string_view row = screen_->RowText(console::Screen::kRows, buf);
    for (Cue& c : cues_) {
      if (c.met || row.substr(0, c.text.size()) != c.text) continue;
      c.met = true;
      if (c.action) c.action();
      for (const console::Key& k : c.keys) Push(k);
    }
  }
  void Wait() override {
    Poll();
    if (!HasKey()) SetEnded();
  }
  void Sleep(int) override {}

 private:
  struct Cue {
    std::string text;
    std::vector<console::Key> keys;
    std::function<void()> action;
    bool met;
  };
  const console::Screen* screen_ = nullptr;
  std::vector<Cue> cues_;
};

}  // namespace korvex::test
