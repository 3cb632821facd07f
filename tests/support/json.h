// A strict JSON reader for tests: the whole text must be one JSON document,
// as RFC 8259 has it, or the reader throws. Objects keep their members in
// the order written.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cp437.h"

namespace korvex::test {

// Parses JSON text into a tree of values for tests and turns such a tree back into short text.
// ParseJson runs a one-use Reader whose position only moves forward; Value calls itself for nested
// arrays and objects, and the first error throws. In a Json, kind tells which of the other fields
// holds the value, and the rest keep their defaults. The tree owns copies of its strings, so it
// may outlive the parsed text.
struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  bool Has(std::string_view key) const {
    for (const auto& [k, v] : members)
      if (k == key) return true;
    return false;
  }
  // Duplicate keys are all kept in members, and lookup returns the first one written.
  const Json& operator[](std::string_view key) const {
    for (const auto& [k, v] : members)
      if (k == key) return v;
    throw std::out_of_range("no member " + std::string(key));
  }
  const Json& operator[](std::size_t i) const { return items.at(i); }
  // Counts elements or members; a scalar gives 0, even a string, because its members are empty.
  std::size_t size() const { return kind == kArray ? items.size() : members.size(); }
  bool IsNull() const { return kind == kNull; }
  // Compares members in order, so {"a":1,"b":2} and {"b":2,"a":1} are unequal.
  friend bool operator==(const Json&, const Json&) = default;
};

namespace json_detail {

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  Json Document() {
    Json v = Value();
    Space();
    if (i_ != s_.size()) Fail("text after the document");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at " + std::to_string(i_));
  }
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool Take(char c) {
    Space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected ") + c);
  }
  // Moves on only when the whole word matches. What follows is not checked here: in "truex" the x
  // makes the caller fail.
  bool Word(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  Json Value() {
    Space();
    if (i_ >= s_.size()) Fail("no value");
    Json v;
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      v.kind = Json::kObject;
      // The empty object must be caught here, because the loop below requires a key after "{" and
      // after each comma; that also rejects a trailing comma.
      if (Take('}')) return v;
      do {
        // String expects the quote at the current position and skips no space itself.
        Space();
        std::string key = String();
        Expect(':');
        v.members.emplace_back(std::move(key), Value());
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      ++i_;
      v.kind = Json::kArray;
      if (Take(']')) return v;
      do v.items.push_back(Value());
      while (Take(','));
      Expect(']');
    } else if (c == '"') {
      v.kind = Json::kString;
      v.text = String();
    } else if (Word("true") || Word("false")) {
      v.kind = Json::kBool;
      // Looks back at the word just taken: "true" ends in "ue", "false" in "se".
      v.boolean = s_[i_ - 1] == 'e' && s_[i_ - 2] == 'u';
    } else if (Word("null")) {
      v.kind = Json::kNull;
    } else {
      v.kind = Json::kNumber;
      v.number = Number();
    }
    return v;
  }
  double Number() {
    const std::size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    const auto digits = [&] {
      const std::size_t from = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      if (i_ == from) Fail("expected a digit");
    };
    // A leading 0 stands alone: "01" is read as 0, and the 1 left over makes the caller fail.
    if (i_ < s_.size() && s_[i_] == '0')
      ++i_;
    else
      digits();
    if (i_ < s_.size() && s_[i_] == '.') ++i_, digits();
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      digits();
    }
    return std::stod(std::string(s_.substr(start, i_ - start)));
  }
  unsigned Hex4() {
    // The position never passes the end of the text, so this unsigned subtraction cannot wrap.
    if (s_.size() - i_ < 4) Fail("short \\u escape");
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<unsigned>(c - 'A' + 10);
      else
        Fail("bad \\u escape");
    }
    return v;
  }
  std::string String() {
    if (i_ >= s_.size() || s_[i_] != '"') Fail("expected a string");
    ++i_;
    std::string out;
    for (;;) {
      if (i_ >= s_.size()) Fail("unterminated string");
      const char c = s_[i_++];
      if (c == '"') return out;
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
      // text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) Fail("unterminated escape");
      const char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned c16 = Hex4();
          if (c16 >= 0xD800 && c16 < 0xDC00 && Word("\\u")) c16 = 0x10000 + ((c16 - 0xD800) << 10) + (Hex4() - 0xDC00);
          console::AppendUtf8(out, c16);
          break;
        }
        default: Fail("bad escape");
      }
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace json_detail

inline Json ParseJson(std::string_view text) { return json_detail::Reader(text).Document(); }

// Compact text of a value, for messages.
inline std::string ToText(const Json& v) {
  switch (v.kind) {
    case Json::kNull: return "null";
    case Json::kBool: return v.boolean ? "true" : "false";
    case Json::kNumber: {
      std::string n = std::to_string(v.number);
      // std::to_string writes six decimals, so 2.5 arrives as "2.500000" and becomes "2.5", while
      // 3 becomes "3." and then loses its point. The point stops the trimming, so 100 keeps its
      // zeros. Anything smaller than the sixth decimal is lost.
      n.erase(n.find_last_not_of('0') + 1);
      if (!n.empty() && n.back() == '.') n.pop_back();
      return n;
    }
    // Quotes and backslashes inside are not escaped, so the result need not parse again.
    case Json::kString: return "\"" + v.text + "\"";
    case Json::kArray: {
      std::string out = "[";
      for (std::size_t i = 0; i < v.items.size(); ++i) out += (i ? "," : "") + ToText(v.items[i]);
      return out + "]";
    }
    case Json::kObject: {
      std::string out = "{";
      for (std::size_t i = 0; i < v.members.size(); ++i)
        out += (i ? ",\"" : "\"") + v.members[i].first + "\":" + ToText(v.members[i].second);
      return out + "}";
    }
  }
  return "";
}
inline void PrintTo(const Json& v, std::ostream* out) { *out << ToText(v); }

}  // namespace korvex::test
