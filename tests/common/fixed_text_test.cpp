/*
 * Pins down the byte layout of record fields: text as a length byte and a fixed run of characters,
 * 16-bit integers with the low byte first. Expected results are literal values, except for
 * right-aligned numbers, where printf is the reference.
 */
#include "common/fixed_text.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "common/bytes.h"
#include "common/upper_text.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

TEST(FixedText, StoringALongerTextCutsIt) {
  FixedText<5> t("ABCDEFG");
  EXPECT_EQ(t.view(), "ABCDE");
  t.Append("XY");
  EXPECT_EQ(t.view(), "ABCDE");
  FixedText<5> u("AB");
  u.Append("CDEFG");
  EXPECT_EQ(u.view(), "ABCDE");
  EXPECT_EQ(u.At(1), 'A');
  // Positions count from 1, and one past the text gives a zero character.
  EXPECT_EQ(u.At(6), '\0');
}

TEST(FixedText, ReadingAndWritingAFieldKeepsTheBytesBehindTheLength) {
  test::Bytes record = {0xEE, 3, 'A', 'B', 'C', 'x', 'y', 0xEE};
  FixedText<5> t;
  t.ReadFrom(record, 1);
  EXPECT_EQ(t.view(), "ABC");
  test::Bytes copy(record.size(), 0);
  copy.front() = copy.back() = 0xEE;
  // x and y lie behind length 3, so they reach the copy only if ReadFrom kept them and WriteTo
  // puts out all six bytes.
  t.WriteTo(copy, 1);
  EXPECT_EQ(copy, record);
}

TEST(FixedText, StoreTextChangesOnlyTheLengthAndTheNewCharacters) {
  test::Bytes record = {5, 'H', 'E', 'L', 'L', 'O', 0x99};
  StoreText<5>(record, 0, "AB");
  EXPECT_EQ(record, (test::Bytes{2, 'A', 'B', 'L', 'L', 'O', 0x99}));
  StoreText<5>(record, 0, "TOO LONG");
  EXPECT_EQ(record, (test::Bytes{5, 'T', 'O', 'O', ' ', 'L', 0x99}));
}

TEST(FixedText, ADamagedLengthByteNeverReachesPastTheField) {
  test::Bytes record = {200, 'A', 'B', 'C', 'D', 'E', 'Z'};
  FixedText<5> t;
  t.ReadFrom(record, 0);
  EXPECT_EQ(t.view(), "ABCDE");
}

TEST(FixedText, RightAlignedNumbersAreWhatPrintfWrites) {
  // The progress fields of the passes: printf's "%5d" cut to the field.
  for (const int n : {0, 7, -3, 42, 8180, 99999, -9999, -10000, 123456, 2147483647}) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "%5d", n);
    char field[5];
    WriteRightAligned(n, field);
    // The field has no terminating zero, so its size bounds both views: 123456 leaves 12345,
    // -10000 leaves -1000.
    EXPECT_EQ(std::string_view(field, sizeof field), std::string_view(expected, sizeof field)) << n;
  }
}

TEST(UpperText, TurnsOnlyAToZIntoCapitals) {
  EXPECT_EQ(UpperText("smith, j\x81rg 9z"), "SMITH, J\x81RG 9Z");
  // The ASCII neighbours of z and a catch a range that is off by one.
  EXPECT_EQ(UpperChar('{'), '{');
  EXPECT_EQ(UpperChar('`'), '`');
}

TEST(Int16Fields, AreLittleEndianTwosComplement) {
  test::Bytes b(4, 0xAA);
  SetInt16(b, 1, -2);
  // -2 is 0xFFFE; the outer 0xAA bytes show that only two bytes change.
  EXPECT_EQ(b, (test::Bytes{0xAA, 0xFE, 0xFF, 0xAA}));
  EXPECT_EQ(GetInt16(b, 1), -2);
  SetInt16(b, 1, -32768);
  EXPECT_EQ(GetInt16(b, 1), -32768);
  EXPECT_EQ(b[2], 0x80);
}

}  // namespace
}  // namespace korvex
