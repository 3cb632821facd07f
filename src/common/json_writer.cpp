/*
 * Builds indented JSON text in out_. Keys, values and opening brackets first pass through
 * Separate, which uses depth_, first_ and after_key_ to choose the comma and new line. The caller
 * pairs Open with Close and follows each Key with one value.
 */
#include "common/json_writer.h"

#include "console/cp437.h"

namespace korvex {

namespace {

// The length of the valid UTF-8 sequence at the start of s, or 0.
std::size_t SequenceLength(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t c = b(0);
  std::size_t n = 0;
  std::uint32_t low = 0;
  if (c >= 0xC2 && c <= 0xDF)
    n = 2, low = 0x80;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3, low = 0x800;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4, low = 0x10000;
  if (n == 0 || s.size() < n) return 0;
  // The mask keeps the lead byte's payload bits: for C3 A9, n is 2, C3 & 1F gives 3, and the loop
  // makes (3 << 6) | 29 = E9 (hex).
  std::uint32_t v = c & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(i) & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 gives 0, below 0x800), surrogates and values past the Unicode
  // range.
  if (v < low || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string PcText(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (const std::uint8_t b : bytes) {
    if (b >= 0x20 && b < 0x7F)
      out += static_cast<char>(b);
    else
      console::AppendUtf8(out, console::Cp437ToUnicode(b));
  }
  return out;
}

std::string PcText(std::string_view bytes) {
  return PcText(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  Separate();
  String(key);
  out_ += ": ";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::Value(std::string_view utf8) {
  Separate();
  String(utf8);
  return *this;
}

// The text goes in unescaped, so it must already be valid JSON.
JsonWriter& JsonWriter::Raw(std::string_view text) {
  Separate();
  out_ += text;
  return *this;
}

JsonWriter& JsonWriter::Open(char c) {
  Separate();
  out_ += c;
  ++depth_;
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::Close(char c) {
  --depth_;
  // An empty object or array closes on the same line, as {} or [].
  if (!first_) Newline();
  out_ += c;
  // The closed container is itself an item of its parent, so one flag serves every depth and the
  // next sibling gets a comma.
  first_ = false;
  if (depth_ == 0) out_ += '\n';
  return *this;
}

// What goes before a value or a key: nothing after a key, else a comma
// unless it is the first in its object or array, and a new line.
void JsonWriter::Separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (depth_ == 0) return;
  if (!first_) out_ += ',';
  first_ = false;
  Newline();
}

void JsonWriter::Newline() {
  out_ += '\n';
  out_.append(static_cast<std::size_t>(2 * depth_), ' ');
}

void JsonWriter::String(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out_ += '"';
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<std::uint8_t>(s[i]);
    if (c == '"' || c == '\\') {
      out_ += '\\';
      out_ += s[i++];
    } else if (c < 0x20 || c == 0x7F) {
      out_ += "\\u00";
      out_ += kHex[c >> 4];
      out_ += kHex[c & 15];
      ++i;
    } else if (c < 0x80) {
      out_ += s[i++];
    } else if (const std::size_t n = SequenceLength(s.substr(i)); n > 0) {
      out_ += s.substr(i, n);
      i += n;
    } else {
      // Only one byte is skipped, so a valid character right after a bad byte is kept.
      out_ += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
    }
  }
  out_ += '"';
}

}  // namespace korvex
