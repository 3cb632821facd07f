/*
 * Holds keys in a fixed ring and fills it from a script on a virtual clock. Type, Press and Break
 * append items, and Poll moves them into the queue in the order they were added, once the clock
 * has reached them. Wait advances the clock itself, so no real time passes.
 */
#include "console/keyboard.h"

#include <algorithm>
#include <utility>

namespace korvex::console {

Key Keyboard::Take() {
  const Key k = queue_[head_];
  head_ = (head_ + 1) % kQueue;
  --count_;
  return k;
}

bool Keyboard::TakeBreak() { return std::exchange(break_, false); }

void Keyboard::Push(Key key) {
  if (count_ == kQueue) return;
  // With head_ 62 and count_ 3 the key lands in slot 65 % 64 = 1.
  queue_[(head_ + count_) % kQueue] = key;
  ++count_;
}

ScriptedKeyboard& ScriptedKeyboard::Type(std::string_view chars, int at_ms) {
  for (char c : chars) items_.push_back({at_ms, false, Key{static_cast<std::uint8_t>(c), 0}});
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::Press(std::uint8_t scan, int at_ms) {
  items_.push_back({at_ms, false, Key{0, scan}});
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::Break(int at_ms) {
  items_.push_back({at_ms, true, {}});
  return *this;
}

void ScriptedKeyboard::Poll() {
  while (next_ < items_.size() && items_[next_].at_ms <= now_ms_) {
    const Item& it = items_[next_++];
    if (it.is_break)
      PushBreak();
    else
      Push(it.key);
  }
  if (next_ == items_.size() && !HasKey()) SetEnded();
}

void ScriptedKeyboard::Wait() {
  if (on_wait) on_wait();
  Poll();
  if (HasKey() || Ended()) return;
  // Poll has not set the end and no key is queued, so an item is left at next_.
  now_ms_ = std::max(now_ms_, items_[next_].at_ms);
  Poll();
}

void ScriptedKeyboard::Sleep(int ms) {
  now_ms_ += ms;
  ++sleeps_;
  if (on_sleep) on_sleep(now_ms_);
}

}  // namespace korvex::console
