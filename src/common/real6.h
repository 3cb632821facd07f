// Real6: the 6-byte real of the data files. Byte 0 is the binary exponent
// biased by 129 (0 means the value 0); bytes 1 to 5 hold the 39 mantissa bits
// below an implicit leading 1, least significant byte first; the top bit of
// byte 5 is the sign. Every Real6 value is exactly a double, so decoding is
// exact and comparisons are those of the decoded values.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>

namespace korvex {

class Real6 {
 public:
  constexpr Real6() = default;
  // Rounds to the nearest Real6 (ties to even). A magnitude beyond the
  // largest Real6 raises the run-time stop 205; one below the smallest gives 0.
  explicit Real6(double value);

  static Real6 FromBytes(std::span<const std::uint8_t> bytes, std::size_t offset = 0);
  void WriteTo(std::span<std::uint8_t> bytes, std::size_t offset = 0) const;
  const std::array<std::uint8_t, 6>& Bytes() const { return bytes_; }

  double ToDouble() const;

  friend Real6 operator+(Real6 a, Real6 b) { return Real6(a.ToDouble() + b.ToDouble()); }
  friend Real6 operator-(Real6 a, Real6 b) { return Real6(a.ToDouble() - b.ToDouble()); }
  friend Real6 operator*(Real6 a, Real6 b) { return Real6(a.ToDouble() * b.ToDouble()); }
  friend bool operator==(Real6 a, Real6 b) { return a.ToDouble() == b.ToDouble(); }
  friend std::partial_ordering operator<=>(Real6 a, Real6 b) { return a.ToDouble() <=> b.ToDouble(); }

 private:
  std::array<std::uint8_t, 6> bytes_{};
};

}  // namespace korvex
