// Where keys come from. A Keyboard queues keys (and a pending Ctrl+Break) as
// they arrive; the terminal, a pipe and a test script each fill the queue
// their own way. Pauses belong here too, since only the source knows how
// time passes for it.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "console/key_parser.h"

namespace korvex::console {

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Takes in what has arrived, without waiting.
  virtual void Poll() = 0;
  // Waits until a key or a break is queued or the input has ended.
  virtual void Wait() = 0;
  // Lets ms milliseconds pass.
  virtual void Sleep(int ms) = 0;
  // Takes in what has arrived without a system call, such as a Ctrl+Break
  // that a signal noted; the console asks before every read and write.
  virtual void Notice() {}

  bool HasKey() const { return count_ > 0; }
  // Keys the queue can still take.
  std::size_t Room() const { return kQueue - count_; }
  Key Take();
  bool TakeBreak();
  void Discard() { count_ = 0; }
  bool Ended() const { return ended_; }
  bool BreakPending() const { return break_; }
  // The termination signal (SIGTERM, SIGHUP) that asked the run to end, or
  // 0; the console ends the run at its next read or write.
  int Termination() const { return termination_; }

 protected:
  void Push(Key key);  // a full queue drops the key; sources wait for Room() instead
  void PushBreak() { break_ = true; }
  void PushTermination(int sig) { termination_ = sig; }
  void SetEnded() { ended_ = true; }

 private:
  static constexpr std::size_t kQueue = 64;
  std::array<Key, kQueue> queue_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  bool break_ = false;
  bool ended_ = false;
  int termination_ = 0;
};

// Keys for unit tests, each due at a time on a virtual clock that moves with
// Sleep and, when nothing is due, jumps to the next scripted key. After the
// last key the input ends.
class ScriptedKeyboard : public Keyboard {
 public:
  // Characters as keys, each byte its own character code.
  ScriptedKeyboard& Type(std::string_view chars, int at_ms = 0);
  // A key without a character.
  ScriptedKeyboard& Press(std::uint8_t scan, int at_ms = 0);
  ScriptedKeyboard& Break(int at_ms = 0);

  void Poll() override;
  void Wait() override;
  void Sleep(int ms) override;

  int Now() const { return now_ms_; }
  int Sleeps() const { return sleeps_; }
  // Runs after every Sleep, with the new time; tests change files there.
  std::function<void(int now_ms)> on_sleep;
  // Runs whenever the program waits for a key; tests look at files there.
  std::function<void()> on_wait;

 private:
  struct Item {
    int at_ms;
    bool is_break;
    Key key;
  };
  std::vector<Item> items_;
  std::size_t next_ = 0;
  int now_ms_ = 0;
  int sleeps_ = 0;
};

}  // namespace korvex::console
