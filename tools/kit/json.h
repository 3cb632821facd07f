// A small writer of JSON texts for the kit's tools: objects and arrays with
// commas placed for the caller, strings escaped, bytes above 127 written as
// the characters of the same code (the files hold single-byte texts).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvex::kit {

class JsonWriter {
 public:
  const std::string& str() const { return out_; }

  JsonWriter& Key(std::string_view key) {
    Separate();
    String(key);
    out_ += ": ";
    after_key_ = true;
    return *this;
  }
  JsonWriter& BeginObject() { return Open('{'); }
  JsonWriter& EndObject() { return Close('}'); }
  JsonWriter& BeginArray() { return Open('['); }
  JsonWriter& EndArray() { return Close(']'); }
  JsonWriter& Value(std::string_view s) {
    Separate();
    String(s);
    return *this;
  }
  JsonWriter& Value(const char* s) { return Value(std::string_view(s)); }
  JsonWriter& Value(bool b) { return Raw(b ? "true" : "false"); }
  JsonWriter& Value(std::int64_t n) { return Raw(std::to_string(n)); }
  JsonWriter& Value(int n) { return Value(static_cast<std::int64_t>(n)); }
  JsonWriter& Null() { return Raw("null"); }

 private:
  JsonWriter& Raw(std::string_view text) {
    Separate();
    out_ += text;
    return *this;
  }
  JsonWriter& Open(char c) {
    Separate();
    out_ += c;
    ++depth_;
    first_ = true;
    return *this;
  }
  JsonWriter& Close(char c) {
    --depth_;
    if (!first_) Newline();
    out_ += c;
    first_ = false;
    if (depth_ == 0) out_ += '\n';
    return *this;
  }
  // What goes before a value or a key: nothing after a key, else a comma
  // unless it is the first in its object or array, and a new line.
  void Separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (depth_ == 0) return;
    if (!first_) out_ += ',';
    first_ = false;
    Newline();
  }
  void Newline() {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(2 * depth_), ' ');
  }
  void String(std::string_view s) {
    out_ += '"';
    for (const char ch : s) {
      const auto c = static_cast<std::uint8_t>(ch);
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += ch;
      } else if (c < 0x20 || c >= 0x7F) {
        static constexpr char kHex[] = "0123456789abcdef";
        out_ += "\\u00";
        out_ += kHex[c >> 4];
        out_ += kHex[c & 15];
      } else {
        out_ += ch;
      }
    }
    out_ += '"';
  }

  std::string out_;
  int depth_ = 0;
  bool first_ = true;
  bool after_key_ = false;
};

}  // namespace korvex::kit
