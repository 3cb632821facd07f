#include "clients/client_record.h"

#include <algorithm>

#include "common/real6.h"
#include "common/upper_text.h"

namespace korvex {

namespace {

// The blank values, field by field. Texts are empty: the twelve single
// texts up to offset 260, the six of 47 characters, the six comment lines,
// the three of 15 characters and the two behind the nine letters.
constexpr std::size_t kEmptyTexts[] = {
    0,   13,  26,  39,  70,  101, 132, 163, 194, 225,  256,  260,  264,  312,  360,
    408, 456, 504, 552, 631, 710, 789, 868, 947, 1026, 1042, 1058, 1084, 1094,
};
constexpr std::size_t kLettersOffset = 1074, kLetters = 9;  // each "A"
constexpr std::size_t kRealOffsets[] = {1116, 1122, 1128};  // 0
constexpr std::size_t kAllOnesOffset = 1134;                // 255
constexpr std::size_t kZeroInts[] = {1135, 1137, 1139, 1141, 1143, 1145, 1149, 1151};
constexpr std::size_t kTwentyOneOffset = 1147;  // 21
constexpr std::size_t kZeroBytes[] = {1155, 1156, kMangledFlagOffset};

constexpr std::size_t kIndexedCodeBytes = 15;

}  // namespace

FixedText<12> ClientCodeOf(const ClientRecord& record) {
  FixedText<12> code;
  code.ReadFrom(record, kClientCodeOffset);
  return code;
}

FixedText<30> ClientNameOf(const ClientRecord& record) {
  FixedText<30> name;
  name.ReadFrom(record, kClientNameOffset);
  return name;
}

void BlankClientRecord(ClientRecord& record) {
  for (std::size_t offset : kEmptyTexts) record[offset] = 0;
  std::fill_n(record.begin() + kLettersOffset, kLetters, static_cast<std::uint8_t>('A'));
  for (std::size_t offset : kRealOffsets) Real6().WriteTo(record, offset);
  record[kAllOnesOffset] = 255;
  for (std::size_t offset : kZeroInts) SetInt16(record, offset, 0);
  SetInt16(record, kTwentyOneOffset, 21);
  for (std::size_t offset : kZeroBytes) record[offset] = 0;
}

void MakeReplacedClientRecord(ClientRecord& record) {
  record.fill(0);
  BlankClientRecord(record);
  StoreText<12>(record, kClientCodeOffset, kMangledCode);
  record[kMangledFlagOffset] = 1;
  StoreText<78>(record, kCommentLinesOffset, kMangledComment);
}

std::int16_t IndexEntryOf(const ClientRecord& record) {
  // The length byte is taken as it is, up to 15 bytes, so that a damaged
  // length reaches into the field behind the code.
  const std::size_t length = std::min<std::size_t>(record[kClientCodeOffset], kIndexedCodeBytes);
  std::uint16_t sum = 0;
  for (std::size_t i = 1; i <= length; ++i) sum = static_cast<std::uint16_t>(sum + record[kClientCodeOffset + i] - 32);
  if (sum == 0) sum = 1;
  int initial = 0;
  if (record[kClientNameOffset] != 0)
    initial = std::max(0, static_cast<std::uint8_t>(UpperChar(static_cast<char>(record[kClientNameOffset + 1]))) - 64);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(sum * 32 + initial));
}

}  // namespace korvex
