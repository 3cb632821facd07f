/*
 * Checks a six-byte floating-point format against known byte patterns, then its precision,
 * ordering and behaviour at both ends of its range.
 */
#include "common/real6.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "common/run_time_stop.h"

namespace korvex {
namespace {

using Six = std::array<std::uint8_t, 6>;

struct Known {
  double value;
  Six bytes;
};

TEST(Real6, KnownEncodings) {
  // The first byte is the exponent, biased by 129 for a mantissa of 1.x; zero is reserved for the
  // value 0. The last byte holds the sign in its top bit and the highest fraction bits below it.
  // So 800 = 1.5625 * 2^9 gives 129 + 9 = 0x8A and 0.5625 * 128 = 0x48.
  const Known cases[] = {
      {0, {0, 0, 0, 0, 0, 0}},         {1, {0x81, 0, 0, 0, 0, 0}},
      {-1, {0x81, 0, 0, 0, 0, 0x80}},  {0.5, {0x80, 0, 0, 0, 0, 0}},
      {800, {0x8A, 0, 0, 0, 0, 0x48}}, {1000, {0x8A, 0, 0, 0, 0, 0x7A}},
      {-3, {0x82, 0, 0, 0, 0, 0xC0}},  {1000.5, {0x8A, 0, 0, 0, 0x20, 0x7A}},
  };
  for (const Known& k : cases) {
    SCOPED_TRACE(k.value);
    EXPECT_EQ(Real6(k.value).Bytes(), k.bytes);
    EXPECT_EQ(Real6::FromBytes(k.bytes).ToDouble(), k.value);
  }
}

TEST(Real6, WholeNumbersAndFractionsRoundTripExactly) {
  for (double v = -70000; v <= 70000; v += 13) EXPECT_EQ(Real6(v).ToDouble(), v);
  for (double v : {0.1, 1.0 / 3, 12345.678, 1e30, -2.5e-30, 1099511627775.0}) {
    const double back = Real6(v).ToDouble();
    EXPECT_NEAR(back, v, std::fabs(v) * std::ldexp(1.0, -39)) << v;
  }
  // 2^40 - 1 needs 40 bits of mantissa, which is exactly what Real6 has.
  EXPECT_EQ(Real6(1099511627775.0).ToDouble(), 1099511627775.0);
}

TEST(Real6, ComparesByValue) {
  EXPECT_LT(Real6(800), Real6(1000));
  EXPECT_GT(Real6(-1), Real6(-3));
  EXPECT_EQ(Real6(1000), Real6(1000.0));
  EXPECT_LT(Real6(1000), Real6(1000.5));
  EXPECT_EQ(Real6(3) * Real6(800), Real6(2400));
  // A zero exponent is zero whatever the other bytes hold.
  EXPECT_EQ(Real6::FromBytes(Six{0, 1, 2, 3, 4, 0xFF}), Real6(0.0));
}

TEST(Real6, BeyondTheLargestValueIsAFloatingPointOverflow) {
  try {
    Real6 r(1e40);
    (void)r;
    FAIL() << "no stop";
  } catch (const RunTimeStop& stop) {
    EXPECT_EQ(stop.code, 205);
  }
  // The two ends differ: a value too large stops the program, while one too small quietly becomes
  // zero.
  EXPECT_EQ(Real6(1e-45).ToDouble(), 0.0);
}

}  // namespace
}  // namespace korvex
