// The console services the program uses: the screen model's operations, keys
// with DOS's character and scan codes, pauses, tones and Ctrl+Break. A
// Display, when there is one, shows the model: at once when the program waits
// for a key or pauses, otherwise at most about 60 times a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "console/keyboard.h"
#include "console/screen.h"

namespace korvex::console {

class Display {
 public:
  virtual ~Display() = default;
  // Brings the shown screen up to date; bells rang since the last call.
  virtual void Show(const Screen& screen, int bells) = 0;
};

// The terminal under a console, which another program can be given for a
// while. Only the platform's own terminal has one.
class TerminalHandover {
 public:
  virtual ~TerminalHandover() = default;
  // Leaves the terminal in its normal mode, cleared in its own colours.
  virtual void HandOver() = 0;
  // Takes the terminal again. What the other program left on it stays there
  // until Repaint.
  virtual void TakeBack() = 0;
  // The next frame draws every cell anew.
  virtual void Repaint() = 0;
};

class Console {
 public:
  static constexpr std::chrono::milliseconds kFrame{16};  // about 60 frames a second

  explicit Console(Keyboard& keys, Display* display = nullptr) : keys_(keys), display_(display) {}

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  void SetWindow(int left, int top, int right, int bottom);
  void ClearWindow();
  void ClearLineEnd();
  void MoveCursor(int col, int row);
  int CursorColumn() const { return screen_.CursorColumn(); }
  int CursorRow() const { return screen_.CursorRow(); }
  int WindowTop() const { return screen_.WindowTop(); }
  int WindowBottom() const { return screen_.WindowBottom(); }
  void SetTextColour(std::uint8_t c);
  void SetBackColour(std::uint8_t c);
  void WriteDirect(std::string_view text, int row, int col, std::uint8_t attr);
  bool SaveArea(int left, int top, int right, int bottom, std::span<std::uint8_t> buffer) const;
  void RestoreArea(int left, int top, int right, int bottom, std::span<const std::uint8_t> buffer);
  void ReadCursorState(int& col, int& row, CursorShape& shape) const;
  void SetCursorState(int col, int row, CursorShape shape);
  void ShowNormalCursor() { SetShape(kUnderlineCursor); }
  void ShowBlockCursor() { SetShape(kBlockCursor); }
  void HideCursor() { SetShape(kHiddenCursor); }

  // Console output at the cursor, with the output rules of the screen model.
  void Write(std::string_view text);
  void Put(char c) { Write(std::string_view(&c, 1)); }

  // Waits for a key and gives its character code; a key without one gives 0
  // and the next call its scan code.
  std::uint8_t ReadKeyCode();
  bool KeyWaiting();
  // Reads a line, echoing printable characters up to capacity; back space
  // erases, Enter ends.
  std::string ReadLine(std::size_t capacity);

  void Pause(int ms);
  void StartTone(int hertz);
  void StopTone() {}

  // Shows the screen now.
  void Flush();
  // The least time between two frames shown without a wait; tests that
  // follow every change of the screen set 0.
  void SetFrameInterval(std::chrono::milliseconds interval) { frame_interval_ = interval; }

  void SetHandover(TerminalHandover* handover) { handover_ = handover; }
  // Lets another program use the terminal: the screen is shown, then the
  // terminal is cleared and in its normal mode until TakeTerminalBack. What
  // the other program writes stays on the terminal until RepaintScreen.
  void HandTerminalOver();
  void TakeTerminalBack();
  // Draws every cell of the screen anew.
  void RepaintScreen();

 private:
  void SetShape(CursorShape shape);
  // Before every read or write: takes in keys when due and acts on a
  // pending Ctrl+Break.
  void BeforeIo(bool waiting);
  [[noreturn]] void Break(bool input_ended = false);
  void Refresh();  // shows the screen unless it was shown very recently

  Screen screen_;
  Keyboard& keys_;
  Display* display_;
  TerminalHandover* handover_ = nullptr;
  int pending_scan_ = -1;
  std::chrono::milliseconds frame_interval_ = kFrame;
  std::chrono::steady_clock::time_point last_shown_{};
  std::chrono::steady_clock::time_point last_polled_{};
};

}  // namespace korvex::console
