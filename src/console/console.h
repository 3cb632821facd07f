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
  // Takes the terminal again, after writing closing on it behind what the
  // other program left there. That stays on it until Repaint.
  virtual void TakeBack(std::string_view closing) = 0;
  // The next frame draws every cell anew.
  virtual void Repaint() = 0;
};

// What the console looks at while the program runs: Check is called when
// the console draws or polls for keys, at most once every kWatchInterval. It
// may end the run by throwing; it is never called from a signal handler.
class Watch {
 public:
  virtual ~Watch() = default;
  virtual void Check() = 0;
};

class Console {
 public:
  static constexpr std::chrono::milliseconds kFrame{16};  // about 60 frames a second
  static constexpr std::chrono::milliseconds kWatchInterval{100};
  using Clock = std::chrono::steady_clock;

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
  // True when the input has ended and holds no key: a wait for a key would
  // end the run.
  bool InputEnded();
  // Ends the run as the end of the input does when the program waits for a
  // key (as Ctrl+Break, exit code 255), with line for the error output.
  [[noreturn]] void EndOfInput(std::string line);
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

  // The watch, or none (nullptr); the first check comes at the next draw or poll.
  void SetWatch(Watch* watch) {
    watch_ = watch;
    watched_ = false;
  }
  // The clock of the watch's interval: a seam for tests, the steady clock
  // by default.
  void SetWatchClock(Clock::time_point (*now)()) { watch_clock_ = now; }
  // The time the console goes by: the steady clock's, read cheaply.
  static Clock::time_point Now();

  void SetHandover(TerminalHandover* handover) { handover_ = handover; }
  // Lets another program use the terminal: the screen is shown, then the
  // terminal is cleared and in its normal mode until TakeTerminalBack. What
  // the other program writes stays on the terminal until RepaintScreen.
  // closing reaches the terminal behind it, in its normal mode; the screen
  // model does not get it.
  void HandTerminalOver();
  void TakeTerminalBack(std::string_view closing = {});
  // Draws every cell of the screen anew.
  void RepaintScreen();

 private:
  void SetShape(CursorShape shape);
  // Before every read or write: takes in keys when due and acts on a
  // pending termination or Ctrl+Break. Gives the time it read, for the
  // Refresh that follows.
  std::chrono::steady_clock::time_point BeforeIo(bool waiting);

  // Ends the run, once, when a termination signal asked for it: also direct
  // writes, which show a pass's progress, look, so that a long pass ends
  // soon.
  void EndOnTermination();
  [[noreturn]] void Break(std::string line = {}, bool input_ended = false);
  // Shows the screen unless it was shown very recently (before now).
  void Refresh(Clock::time_point now = Now());
  void Look(Clock::time_point now);  // calls the watch when it is due

  Screen screen_;
  Keyboard& keys_;
  Display* display_;
  TerminalHandover* handover_ = nullptr;
  Watch* watch_ = nullptr;
  Clock::time_point (*watch_clock_)() = &Now;
  Clock::time_point last_watched_{};
  bool watched_ = false;   // the watch was called since it was set
  bool watching_ = false;  // inside the watch's Check
  int pending_scan_ = -1;
  bool terminated_ = false;
  std::chrono::milliseconds frame_interval_ = kFrame;
  std::chrono::steady_clock::time_point last_shown_{};
  std::chrono::steady_clock::time_point last_polled_{};
};

}  // namespace korvex::console
