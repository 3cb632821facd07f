#include "clients/client_record.h"

#include <gtest/gtest.h>

#include <string>

#include "support/client_list.h"

namespace korvex {
namespace {

ClientRecord Record(const test::Bytes& bytes) {
  ClientRecord r;
  std::copy(bytes.begin(), bytes.end(), r.begin());
  return r;
}

TEST(IndexEntry, TheSumOfTheCodeTimes32PlusTheInitial) {
  struct Case {
    std::string code;
    std::string name;
    std::int16_t entry;
  } cases[] = {
      {"ABC", "Smith", 3283},                    // s = 33 + 34 + 35 = 102, c = 19
      {"ABC", "smith", 3283},                    // the initial is upper-cased
      {"", "SMITH", 51},                         // an empty code counts as 1
      {"MANGLED", "", 8960},                     // a replaced record: s = 280
      {"A", "1st Bank", 33 * 32},                // a digit is below 64: c = 0
      {"A", " Blank", 33 * 32},                  // so is a blank
      {"A", "@home", 33 * 32},                   // the at sign itself gives 0
      {"A", "", 33 * 32},                        // and so does an empty name
      {"zzzzzzzzzzzz", "adams", -30975},         // 1080 * 32 + 1 = 34561
      {" ", "B", 34},                            // a sum of 0 becomes 1
      {std::string(12, '\xFF'), "\xFF", 20287},  // 12 * 223 * 32 wraps to 20096; c = 255 - 64 = 191
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IndexEntryOf(Record(test::ClientRecordBytes(c.code, c.name, 5))), c.entry) << c.code << "/" << c.name;
  }
}

TEST(IndexEntry, ALengthByteAboveTwelveReachesIntoTheNextFieldUpTo15Bytes) {
  ClientRecord r = Record(test::ClientRecordBytes("ABCDEFGHIJKL", "Zed", 9));
  // Offsets 39 to 41 follow the code: the length byte and two characters of
  // the field behind it.
  r[39] = 32 + 1;
  r[40] = 32 + 2;
  r[41] = 32 + 3;
  r[42] = 32 + 100;  // the 16th byte is never summed
  const int twelve = 33 + 34 + 35 + 36 + 37 + 38 + 39 + 40 + 41 + 42 + 43 + 44;
  for (std::uint8_t length : {13, 14, 15, 16, 200, 255}) {
    r[kClientCodeOffset] = length;
    const int bytes = std::min<int>(length, 15) - 12;
    const int sum = twelve + (bytes >= 1 ? 1 : 0) + (bytes >= 2 ? 2 : 0) + (bytes >= 3 ? 3 : 0);
    EXPECT_EQ(IndexEntryOf(r), static_cast<std::int16_t>(sum * 32 + 26)) << int(length);
  }
  // Everywhere else the length reads as the text's size.
  EXPECT_EQ(ClientCodeOf(r).view(), "ABCDEFGHIJKL");
  r[kClientNameOffset] = 250;
  EXPECT_EQ(ClientNameOf(r).size(), 30u);
}

TEST(IndexEntry, TheSumWrapsAround16Bits) {
  // Fifteen bytes of 255: 15 * 223 = 3345; 3345 * 32 = 107040 = 41504 mod 65536.
  ClientRecord r = Record(test::ClientRecordBytes("", "", 3));
  r[kClientCodeOffset] = 15;
  for (std::size_t i = 1; i <= 15; ++i) r[kClientCodeOffset + i] = 255;
  EXPECT_EQ(IndexEntryOf(r), static_cast<std::int16_t>(41504));
  // Bytes below 32 count negatively: 31 - 32 = -1 gives 65535 * 32 = -32.
  r[kClientCodeOffset] = 1;
  r[kClientCodeOffset + 1] = 31;
  EXPECT_EQ(IndexEntryOf(r), -32);
}

// Every byte that a blank record sets, from the table of the record layout.
std::vector<std::pair<std::size_t, std::uint8_t>> BlankBytes() {
  std::vector<std::pair<std::size_t, std::uint8_t>> b;
  for (std::size_t at : {0, 13, 26, 39, 70, 101, 132, 163, 194, 225, 256, 260, 1084, 1094}) b.push_back({at, 0});
  for (std::size_t k = 0; k < 6; ++k) b.push_back({264 + 48 * k, 0});
  for (std::size_t k = 0; k < 6; ++k) b.push_back({552 + 79 * k, 0});
  for (std::size_t k = 0; k < 3; ++k) b.push_back({1026 + 16 * k, 0});
  for (std::size_t k = 0; k < 9; ++k) b.push_back({1074 + k, 'A'});
  for (std::size_t k = 1116; k < 1134; ++k) b.push_back({k, 0});  // three reals of 0
  b.push_back({1134, 255});
  for (std::size_t k = 1135; k < 1147; ++k) b.push_back({k, 0});
  b.push_back({1147, 21});
  b.push_back({1148, 0});
  for (std::size_t k = 1149; k < 1153; ++k) b.push_back({k, 0});
  for (std::size_t k = 1155; k < 1158; ++k) b.push_back({k, 0});
  return b;
}

TEST(BlankClientRecord, SetsEveryFieldAndLeavesEveryOtherByte) {
  const test::Bytes before = test::PatternRecord(77);
  ClientRecord r = Record(before);
  BlankClientRecord(r);
  test::Bytes expected = before;
  for (auto [at, value] : BlankBytes()) expected[at] = value;
  EXPECT_EQ(test::Bytes(r.begin(), r.end()), expected);
  EXPECT_NE(r[1083], 0);  // reserved bytes and characters behind the lengths stay
  EXPECT_EQ(r[1083], before[1083]);
  EXPECT_EQ(r[1153], before[1153]);
}

TEST(MakeReplacedClientRecord, AMarkedBlankRecordOnAZeroedBuffer) {
  ClientRecord r = Record(test::PatternRecord(78));
  MakeReplacedClientRecord(r);
  test::Bytes expected(kClientRecordSize, 0);
  for (auto [at, value] : BlankBytes()) expected[at] = value;
  StoreText<12>(expected, 26, "MANGLED");
  StoreText<78>(expected, 552, "THIS RECORD WAS MANGLED AT ONE TIME - OMIT IT!");
  expected[1157] = 1;
  EXPECT_EQ(test::Bytes(r.begin(), r.end()), expected);
  EXPECT_EQ(IndexEntryOf(r), 8960);
  EXPECT_TRUE(ClientNameOf(r).empty());
}

}  // namespace
}  // namespace korvex
