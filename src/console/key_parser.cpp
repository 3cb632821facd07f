#include "console/key_parser.h"

#include <algorithm>
#include <array>

#include "console/cp437.h"

namespace korvex::console {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::size_t kLongestSequence = 32;

// Scan codes of Alt with a letter (A to Z) and with a digit (0 to 9).
constexpr std::array<std::uint8_t, 26> kAltLetter = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr std::array<std::uint8_t, 10> kAltDigit = {129, 120, 121, 122, 123, 124, 125, 126, 127, 128};

enum Modifier { kPlain, kShift, kAlt, kCtrl, kOther };

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
Modifier ModifierOf(int param) {
  switch (param) {
    case 0:
    case 1: return kPlain;
    case 2: return kShift;
    case 3: return kAlt;
    case 5: return kCtrl;
    default: return kOther;
  }
}

// Function key n (1 to 12) with a modifier.
ParsedKey FunctionKey(int n, Modifier m) {
  static constexpr std::array<std::uint8_t, 4> kF1 = {59, 84, 104, 94};      // plain, Shift, Alt, Ctrl
  static constexpr std::array<std::uint8_t, 4> kF11 = {133, 135, 139, 137};  // F11; F12 is one more
  ParsedKey p;
  if (m == kOther || n < 1 || n > 12) return p;
  p.kind = ParsedKey::kKey;
  p.key.scan = static_cast<std::uint8_t>(n <= 10 ? kF1[m] + n - 1 : kF11[m] + n - 11);
  return p;
}

// The cursor block keys, by their plain scan code, with a modifier.
ParsedKey EditingKey(std::uint8_t plain, Modifier m) {
  struct Row {
    std::uint8_t plain, ctrl, alt;
  };
  static constexpr std::array<Row, 10> kRows = {{{72, 141, 152},    // Up
                                                 {80, 145, 160},    // Down
                                                 {77, 116, 157},    // Right
                                                 {75, 115, 155},    // Left
                                                 {71, 119, 151},    // Home
                                                 {79, 117, 159},    // End
                                                 {73, 132, 153},    // PgUp
                                                 {81, 118, 161},    // PgDn
                                                 {82, 146, 162},    // Ins
                                                 {83, 147, 163}}};  // Del
  ParsedKey p;
  for (const Row& r : kRows) {
    if (r.plain != plain) continue;
    if (m == kOther) return p;
    p.kind = ParsedKey::kKey;
    p.key.scan = m == kCtrl ? r.ctrl : m == kAlt ? r.alt : r.plain;
  }
  return p;
}

// The final letters that CSI and SS3 sequences share: the arrows, Home,
// End and F1 to F4.
ParsedKey LetterKey(std::uint8_t fin, Modifier m) {
  switch (fin) {
    case 'A': return EditingKey(72, m);
    case 'B': return EditingKey(80, m);
    case 'C': return EditingKey(77, m);
    case 'D': return EditingKey(75, m);
    case 'H': return EditingKey(71, m);
    case 'F': return EditingKey(79, m);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return FunctionKey(fin - 'P' + 1, m);
    default: return {};
  }
}

ParsedKey Extended(std::uint8_t scan) { return {ParsedKey::kKey, Key{0, scan}}; }
ParsedKey Char(std::uint8_t ch) { return {ParsedKey::kKey, Key{ch, 0}}; }

// CSI: ESC [ parameters intermediates final.
std::size_t ParseCsi(std::span<const std::uint8_t> b, ParsedKey& out) {
  // The Linux console's F1 to F5: ESC [ [ A to E.
  if (b.size() >= 3 && b[2] == '[') {
    if (b.size() < 4) return 0;
    out = b[3] >= 'A' && b[3] <= 'E' ? FunctionKey(b[3] - 'A' + 1, kPlain) : ParsedKey{};
    return 4;
  }
  std::array<int, 2> params = {0, 0};
  std::size_t count = 0;
  std::size_t i = 2;
  for (; i < b.size() && i < kLongestSequence; ++i) {
    const std::uint8_t c = b[i];
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      if (count <= params.size()) params[count - 1] = std::min(params[count - 1] * 10 + (c - '0'), 999);
    } else if (c == ';') {
      count = count == 0 ? 2 : count + 1;
    } else if (c >= 0x20 && c <= 0x3F) {
      count = 99;  // private markers and intermediates: nothing of ours
    } else {
      break;
    }
  }
  if (i >= kLongestSequence) {
    out = {};
    return i;
  }
  if (i >= b.size()) return 0;  // incomplete; the caller decides at the Esc delay
  const std::uint8_t fin = b[i];
  const std::size_t used = i + 1;
  out = {};
  if (fin < 0x40 || fin > 0x7E || count > 2) return used;
  const Modifier m = ModifierOf(params[1]);
  switch (fin) {
    case 'Z':
      if (count == 0) out = Extended(15);  // Shift+Tab
      break;
    case '~': {
      switch (params[0]) {
        case 1:
        case 7: out = EditingKey(71, m); break;
        case 2: out = EditingKey(82, m); break;
        case 3: out = EditingKey(83, m); break;
        case 4:
        case 8: out = EditingKey(79, m); break;
        case 5: out = EditingKey(73, m); break;
        case 6: out = EditingKey(81, m); break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: out = FunctionKey(params[0] - 10, m); break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: out = FunctionKey(params[0] - 11, m); break;
        case 23:
        case 24: out = FunctionKey(params[0] - 12, m); break;
        default: break;
      }
      break;
    }
    default:
      // A first parameter above 1 belongs to no arrow or F1 to F4.
      if (params[0] <= 1) out = LetterKey(fin, m);
      break;
  }
  return used;
}

// SS3: ESC O final, sometimes with a modifier digit before the final.
std::size_t ParseSs3(std::span<const std::uint8_t> b, ParsedKey& out) {
  std::size_t i = 2;
  int modifier = 0;
  while (i < b.size() && b[i] >= '0' && b[i] <= '9' && i < 6) modifier = modifier * 10 + (b[i++] - '0');
  if (i >= b.size()) return 0;
  const std::uint8_t fin = b[i];
  const Modifier m = ModifierOf(modifier);
  out = {};
  out = fin == 'M' ? Char(13) : LetterKey(fin, m);  // M: keypad Enter
  return i + 1;
}

// Length of the UTF-8 sequence that lead begins, 0 for a byte that cannot lead.
std::size_t Utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// A typed non-ASCII character: its CP437 code, or ignored.
std::size_t ParseUtf8(std::span<const std::uint8_t> b, bool final, ParsedKey& out) {
  out = {};
  const std::size_t n = Utf8Length(b[0]);
  if (n == 0) return 1;
  for (std::size_t i = 1; i < n; ++i) {
    if (i >= b.size()) return final ? i : 0;
    if ((b[i] & 0xC0) != 0x80) return i;  // broken sequence: drop what came so far
  }
  char32_t c = b[0] & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (b[i] & 0x3F);
  const int code = UnicodeToCp437(c);
  if (code >= 128) out = Char(static_cast<std::uint8_t>(code));
  return n;
}

}  // namespace

std::size_t ParseKey(std::span<const std::uint8_t> b, bool final, ParsedKey& out) {
  out = {};
  if (b.empty()) return 0;
  const std::uint8_t c = b[0];
  if (c == 0x03) {
    out.kind = ParsedKey::kBreak;
    return 1;
  }
  if (c == kEsc) {
    if (b.size() == 1) {
      if (!final) return 0;
      out = Char(27);
      return 1;
    }
    const std::uint8_t next = b[1];
    std::size_t used = 0;
    if (next == '[') {
      used = ParseCsi(b, out);
    } else if (next == 'O') {
      used = ParseSs3(b, out);
      // Esc O with nothing after it is Alt+O.
      if (used == 0 && final && b.size() == 2) {
        out = Extended(kAltLetter['O' - 'A']);
        return 2;
      }
    } else if (next == kEsc) {
      out = Char(27);
      return 1;
    } else if (next >= 'a' && next <= 'z') {
      out = Extended(kAltLetter[next - 'a']);
      return 2;
    } else if (next >= 'A' && next <= 'Z') {
      out = Extended(kAltLetter[next - 'A']);
      return 2;
    } else if (next >= '0' && next <= '9') {
      out = Extended(kAltDigit[next - '0']);
      return 2;
    } else if (next >= 0x80) {
      // Alt with a non-ASCII character: no code; drop Esc and the character.
      ParsedKey ignored;
      const std::size_t n = ParseUtf8(b.subspan(1), final, ignored);
      if (n == 0) return 0;
      out = {};
      return 1 + n;
    } else {
      out = {};  // Alt with punctuation or a control key: no code
      return 2;
    }
    if (used == 0 && final) {
      // An unfinished sequence at the Esc delay: the Esc key, and the rest anew.
      out = Char(27);
      return 1;
    }
    return used;
  }
  if (c == 0x00) return out = Extended(3), 1;  // Ctrl+@
  if (c == 0x7F || c == 0x08) return out = Char(8), 1;
  if (c < 0x80) return out = Char(c), 1;
  return ParseUtf8(b, final, out);
}

}  // namespace korvex::console
