#include "console/console.h"

#include <time.h>

#include <utility>

#include "console/program_end.h"

namespace korvex::console {

namespace {
constexpr int kBreakExitCode = 255;
}  // namespace

Console::Clock::time_point Console::Now() {
  // The coarse clock costs a read of memory where the precise one reads the
  // processor's counter, and it is read at every write to the screen. Its
  // resolution is one scheduler tick (1 to 10 ms): a frame or an interval
  // may end up to a tick late or early, which the screen and the lock watch
  // can bear. It counts from the same start as the steady clock.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return Clock::time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

void Console::Look(Clock::time_point now) {
  if (watch_ == nullptr || watching_) return;
  // The time the caller has read serves, unless a test has set a clock.
  if (watch_clock_ != &Now) now = watch_clock_();
  if (watched_ && now - last_watched_ < kWatchInterval) return;
  watched_ = true;
  last_watched_ = now;
  // What the check writes on the screen does not call it again.
  watching_ = true;
  try {
    watch_->Check();
  } catch (...) {
    watching_ = false;
    throw;
  }
  watching_ = false;
}

Console::Clock::time_point Console::BeforeIo(bool waiting) {
  // A Ctrl+Break that a signal noted counts at once; polling costs a system
  // call, so output polls for keys at the frame rate only.
  EndOnTermination();
  const auto now = Now();
  if (waiting || now - last_polled_ >= kFrame) {
    keys_.Poll();
    last_polled_ = now;
  }
  if (keys_.TakeBreak()) Break();
  Look(now);
  return now;
}

void Console::EndOnTermination() {
  keys_.Notice();
  if (keys_.Termination() == 0 || terminated_) return;
  // What is shown stays; the program's way out restores the terminal.
  terminated_ = true;
  Flush();
  throw ProgramEnd{128 + keys_.Termination()};
}

void Console::Break(std::string line, bool input_ended) {
  keys_.Discard();
  pending_scan_ = -1;
  screen_.Write("^C\r\n");
  Flush();
  throw ProgramEnd{kBreakExitCode, std::move(line), input_ended};
}

bool Console::InputEnded() {
  if (pending_scan_ >= 0) return false;
  BeforeIo(true);
  return !keys_.HasKey() && keys_.Ended();
}

void Console::EndOfInput(std::string line) { Break(std::move(line)); }

void Console::Refresh(Clock::time_point now) {
  Look(now);
  if (display_ == nullptr) return;
  if (now - last_shown_ < frame_interval_) return;
  Flush();
}

void Console::Flush() {
  if (display_ == nullptr) return;
  display_->Show(screen_, screen_.TakeBells());
  last_shown_ = Now();
}

void Console::HandTerminalOver() {
  Flush();
  if (handover_ != nullptr) handover_->HandOver();
}

void Console::TakeTerminalBack(std::string_view closing) {
  if (handover_ != nullptr) handover_->TakeBack(closing);
}

void Console::RepaintScreen() {
  // Must come before Flush, which would otherwise send only the cells that changed.
  if (handover_ != nullptr) handover_->Repaint();
  Flush();
}

void Console::SetWindow(int left, int top, int right, int bottom) {
  screen_.SetWindow(left, top, right, bottom);
  Refresh();
}

void Console::ClearWindow() {
  const auto now = BeforeIo(false);
  screen_.ClearWindow();
  Refresh(now);
}

void Console::ClearLineEnd() {
  const auto now = BeforeIo(false);
  screen_.ClearLineEnd();
  Refresh(now);
}

// These three draw nothing themselves; a moved cursor appears with the next frame.
void Console::MoveCursor(int col, int row) { screen_.MoveCursor(col, row); }
void Console::SetTextColour(std::uint8_t c) { screen_.SetTextColour(c); }
void Console::SetBackColour(std::uint8_t c) { screen_.SetBackColour(c); }

void Console::WriteDirect(std::string_view text, int row, int col, std::uint8_t attr) {
  EndOnTermination();
  screen_.WriteDirect(text, row, col, attr);
  Refresh();
}

bool Console::SaveArea(int left, int top, int right, int bottom, std::span<std::uint8_t> buffer) const {
  return screen_.SaveArea(left, top, right, bottom, buffer);
}

void Console::RestoreArea(int left, int top, int right, int bottom, std::span<const std::uint8_t> buffer) {
  screen_.RestoreArea(left, top, right, bottom, buffer);
  Refresh();
}

void Console::ReadCursorState(int& col, int& row, CursorShape& shape) const {
  screen_.ReadCursorState(col, row, shape);
}

void Console::SetCursorState(int col, int row, CursorShape shape) {
  screen_.SetCursorState(col, row, shape);
  Refresh();
}

void Console::SetShape(CursorShape shape) {
  screen_.SetShape(shape);
  Refresh();
}

void Console::Write(std::string_view text) {
  const auto now = BeforeIo(false);
  screen_.Write(text);
  Refresh(now);
}

std::uint8_t Console::ReadKeyCode() {
  if (pending_scan_ >= 0) return static_cast<std::uint8_t>(std::exchange(pending_scan_, -1));
  Flush();
  for (;;) {
    BeforeIo(true);
    if (keys_.HasKey()) {
      const Key k = keys_.Take();
      if (k.ch != 0) return k.ch;
      pending_scan_ = k.scan;
      return 0;
    }
    // The input has ended while the program waits: end as Ctrl+Break does.
    if (keys_.Ended()) Break({}, true);
    keys_.Wait();
    Flush();  // a resized terminal is drawn again while we wait
  }
}

bool Console::KeyWaiting() {
  if (pending_scan_ >= 0) return true;
  Refresh(BeforeIo(true));
  return keys_.HasKey();
}

std::string Console::ReadLine(std::size_t capacity) {
  std::string line;
  for (;;) {
    const std::uint8_t c = ReadKeyCode();
    if (c == 0) {
      // Left unread, the scan code would pass for a character on the next turn: F1's 59 is a
      // semicolon.
      ReadKeyCode();  // a key without a character has no place in a line
    } else if (c == 13) {
      Write("\r\n");
      return line;
    } else if (c == 8) {
      if (!line.empty()) {
        line.pop_back();
        // Steps back, blanks the character and steps back again, as a back space alone would leave
        // it showing.
        Write("\b \b");
      }
    } else if (c >= 32 && line.size() < capacity) {
      // At full capacity further characters are dropped without echo, while back space and Enter
      // still work.
      line += static_cast<char>(c);
      Put(static_cast<char>(c));
    }
  }
}

void Console::Pause(int ms) {
  Flush();
  keys_.Sleep(ms);
  // Keys typed during the sleep are taken in here, and a Ctrl+Break among them ends the program.
  BeforeIo(true);
}

void Console::StartTone(int hertz) {
  if (hertz <= 18) return;
  // There is no tone generator: a tone is the terminal bell.
  screen_.Ring();
  Refresh();
}

}  // namespace korvex::console
