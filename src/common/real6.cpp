/*
 * Converts between doubles and the six stored bytes. Encoding rounds to a 40-bit integer mantissa
 * and drops its top bit, which is always 1; decoding puts that bit back and scales. The operators
 * build their results through the same constructor, so arithmetic can raise the overflow stop too.
 */
#include "common/real6.h"

#include <cmath>

#include "common/run_time_stop.h"

namespace korvex {

namespace {
constexpr int kBias = 129;
constexpr int kMantissaBits = 39;
constexpr int kFloatingOverflow = 205;
}  // namespace

Real6::Real6(double value) {
  if (value == 0.0 || std::isnan(value)) return;
  const bool negative = value < 0;
  int exponent = 0;
  // |value| = m * 2^exponent with m in [0.5, 1); the Real6 form is
  // 1.f * 2^(exponent - 1).
  const double m = std::frexp(std::fabs(value), &exponent);
  auto mantissa = static_cast<std::uint64_t>(std::nearbyint(std::ldexp(m, kMantissaBits + 1)));
  // Rounding can carry up to 2^40, one bit too many; halving and raising the exponent keeps the
  // value. The range tests follow because this carry can push the exponent past 255.
  if (mantissa == (std::uint64_t{1} << (kMantissaBits + 1))) {
    mantissa >>= 1;
    ++exponent;
  }
  const int biased = exponent - 1 + kBias;
  if (biased > 255 || std::isinf(value)) throw RunTimeStop{kFloatingOverflow, SourcePlace::current()};
  if (biased < 1) return;
  const std::uint64_t fraction = mantissa - (std::uint64_t{1} << kMantissaBits);
  bytes_[0] = static_cast<std::uint8_t>(biased);
  for (int i = 0; i < 5; ++i) bytes_[1 + i] = static_cast<std::uint8_t>((fraction >> (8 * i)) & 0xFF);
  if (negative) bytes_[5] |= 0x80;
}

Real6 Real6::FromBytes(std::span<const std::uint8_t> bytes, std::size_t offset) {
  Real6 r;
  for (std::size_t i = 0; i < 6; ++i) r.bytes_[i] = bytes[offset + i];
  return r;
}

void Real6::WriteTo(std::span<std::uint8_t> bytes, std::size_t offset) const {
  for (std::size_t i = 0; i < 6; ++i) bytes[offset + i] = bytes_[i];
}

double Real6::ToDouble() const {
  if (bytes_[0] == 0) return 0.0;
  std::uint64_t fraction = bytes_[5] & 0x7F;
  for (int i = 4; i >= 1; --i) fraction = (fraction << 8) | bytes_[i];
  // For 1.0 the bytes are 129 and five zeros: 2^39 scaled by 129 - 129 - 39 gives 1.
  const double magnitude = std::ldexp(static_cast<double>(fraction | (std::uint64_t{1} << kMantissaBits)),
                                      bytes_[0] - kBias - kMantissaBits);
  return (bytes_[5] & 0x80) ? -magnitude : magnitude;
}

}  // namespace korvex
