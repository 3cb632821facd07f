// FixedText<N>: a text of at most N characters kept as a length byte and N
// character bytes, the layout the data files use. Storing a longer text cuts
// it to N characters; the bytes behind the length are kept as they were.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace korvex {

template <std::size_t N>
class FixedText {
  static_assert(N >= 1 && N <= 255, "the length must fit in one byte");

 public:
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kStoredSize = N + 1;

  constexpr FixedText() = default;
  constexpr FixedText(std::string_view text) { Assign(text); }  // NOLINT: texts convert freely
  constexpr FixedText(const char* text) : FixedText(std::string_view(text)) {}

  constexpr void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), N));
    for (std::size_t i = 0; i < length_; ++i) chars_[i] = text[i];
  }
  constexpr FixedText& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  constexpr FixedText& operator=(const char* text) { return *this = std::string_view(text); }

  // The length byte can hold more than N when it was read from a damaged
  // record; the text never reaches past its N character bytes.
  constexpr std::size_t size() const { return std::min<std::size_t>(length_, N); }
  constexpr bool empty() const { return size() == 0; }
  constexpr std::string_view view() const { return {chars_.data(), size()}; }
  std::string str() const { return std::string(view()); }
  constexpr operator std::string_view() const { return view(); }  // NOLINT

  // 1-based character access as the texts are described; 0 past the end.
  constexpr char At(std::size_t k) const { return k >= 1 && k <= size() ? chars_[k - 1] : '\0'; }

  constexpr FixedText& Append(std::string_view more) {
    const std::size_t room = N - size();
    const std::size_t n = std::min(room, more.size());
    for (std::size_t i = 0; i < n; ++i) chars_[size() + i] = more[i];
    length_ = static_cast<std::uint8_t>(size() + n);
    return *this;
  }
  constexpr FixedText& Append(char c) { return Append(std::string_view(&c, 1)); }

  // Stored form: length byte followed by the N character bytes as they are.
  void ReadFrom(std::span<const std::uint8_t> bytes, std::size_t offset) {
    length_ = bytes[offset];
    std::memcpy(chars_.data(), bytes.data() + offset + 1, N);
  }
  void WriteTo(std::span<std::uint8_t> bytes, std::size_t offset) const {
    bytes[offset] = length_;
    std::memcpy(bytes.data() + offset + 1, chars_.data(), N);
  }

  friend constexpr bool operator==(const FixedText& a, const FixedText& b) { return a.view() == b.view(); }
  friend constexpr bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

 private:
  std::uint8_t length_ = 0;
  std::array<char, N> chars_{};
};

// Sets a FixedText field of a record to text: the length byte and the
// characters of the text change; the bytes behind the new length stay as read.
template <std::size_t N>
void StoreText(std::span<std::uint8_t> bytes, std::size_t offset, std::string_view text) {
  const std::size_t n = std::min(text.size(), N);
  bytes[offset] = static_cast<std::uint8_t>(n);
  std::memcpy(bytes.data() + offset + 1, text.data(), n);
}

// n right-aligned in field, as printf's "%5d" writes it for a field of
// five: spaces before the digits; digits beyond the field are cut off.
inline void WriteRightAligned(int n, std::span<char> field) {
  char digits[12];
  const auto len = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
  const std::size_t pad = len < field.size() ? field.size() - len : 0;
  std::fill_n(field.begin(), pad, ' ');
  std::copy_n(digits, std::min(len, field.size() - pad), field.begin() + static_cast<std::ptrdiff_t>(pad));
}

}  // namespace korvex
