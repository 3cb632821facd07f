// UpperText: a to z become A to Z; every other byte stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

constexpr char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

}  // namespace korvex
