// The one writer of JSON texts, for korvex's change report and the kit's
// tools: objects and arrays with commas and line breaks placed for the
// caller, one member a line. Every text it writes is UTF-8: a text from the
// data files is in the PC character set and goes through PcText first; a
// host text (a path) is taken as UTF-8, with each byte that is not part of a
// valid sequence written as U+FFFD.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvex {

// Bytes in the PC character set (code page 437) as UTF-8.
std::string PcText(std::span<const std::uint8_t> bytes);
std::string PcText(std::string_view bytes);

class JsonWriter {
 public:
  const std::string& str() const { return out_; }

  JsonWriter& Key(std::string_view key);
  JsonWriter& BeginObject() { return Open('{'); }
  JsonWriter& EndObject() { return Close('}'); }
  JsonWriter& BeginArray() { return Open('['); }
  JsonWriter& EndArray() { return Close(']'); }
  JsonWriter& Value(std::string_view utf8);
  JsonWriter& Value(const char* utf8) { return Value(std::string_view(utf8)); }
  JsonWriter& Value(const std::string& utf8) { return Value(std::string_view(utf8)); }
  JsonWriter& Value(bool b) { return Raw(b ? "true" : "false"); }
  JsonWriter& Value(std::int64_t n) { return Raw(std::to_string(n)); }
  JsonWriter& Value(int n) { return Value(static_cast<std::int64_t>(n)); }
  JsonWriter& Null() { return Raw("null"); }

 private:
  JsonWriter& Raw(std::string_view text);
  JsonWriter& Open(char c);
  JsonWriter& Close(char c);
  void Separate();
  void Newline();
  void String(std::string_view utf8);

  std::string out_;
  int depth_ = 0;
  bool first_ = true;
  bool after_key_ = false;
};

}  // namespace korvex
