// Turns the bytes a terminal sends into keys as DOS reports them: a character
// code, or 0 with a scan code for a key without a character. Covers what
// xterm, tmux, screen and the Linux console send; a sequence the program has
// no code for is consumed whole and ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvex::console {

struct Key {
  std::uint8_t ch = 0;    // character code; 0 for a key without one
  std::uint8_t scan = 0;  // scan code when ch is 0
  friend bool operator==(const Key&, const Key&) = default;
};

struct ParsedKey {
  enum Kind { kKey, kIgnored, kBreak } kind = kIgnored;
  Key key;
};

// Parses the first key of bytes. Returns the number of bytes it used, or 0
// when the bytes are the start of a longer sequence and more may follow.
// With final set no more bytes follow soon (the Esc delay has passed, or the
// input ended): a lone Esc is the Esc key and Esc with one letter is Alt with
// that letter.
std::size_t ParseKey(std::span<const std::uint8_t> bytes, bool final, ParsedKey& out);

// How long to wait after an Esc for the rest of a sequence.
inline constexpr int kEscDelayMs = 25;

}  // namespace korvex::console
