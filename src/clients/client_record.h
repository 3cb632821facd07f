// The client file's records and the client index: the layout of a client
// record, the blank and the replaced ("MANGLED") record, and the index entry
// that a record gets. Every field that KORVEX does not read is carried byte
// for byte, since a record is only ever written as read or as built here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/bytes.h"
#include "common/fixed_text.h"

namespace korvex {

inline constexpr std::size_t kClientRecordSize = 1158;
inline constexpr std::size_t kClientIndexSize = 16360;
inline constexpr int kClientIndexEntries = 8180;
// Behind the data drive letter; built when the rewrite needs it.
inline constexpr std::string_view kTempClientFileName = ":CLNT.$$$";
// Where the index pass writes a client index that is not there yet, to
// rename it into place whole.
inline constexpr std::string_view kTempClientIndexName = ":CLNTIDX.$$$";

// Offsets of the fields that KORVEX reads or sets.
inline constexpr std::size_t kClientCodeOffset = 26;     // FixedText(12)
inline constexpr std::size_t kClientNameOffset = 163;    // FixedText(30)
inline constexpr std::size_t kCommentLinesOffset = 552;  // 6 x FixedText(78), 79 bytes apart
inline constexpr std::size_t kMangledFlagOffset = 1157;  // 1 in a replaced record

inline constexpr std::string_view kMangledCode = "MANGLED";
inline constexpr std::string_view kMangledComment = "THIS RECORD WAS MANGLED AT ONE TIME - OMIT IT!";

// Record 0 is the header, which is only carried; records 1 onward are clients.
using ClientRecord = std::array<std::uint8_t, kClientRecordSize>;

// The one record of the client index: entry k (from 1 to 8180) belongs to
// client record k.
struct ClientIndex {
  std::array<std::uint8_t, kClientIndexSize> Bytes{};

  // 0 for a k outside 1 to 8180: such a record has no entry.
  std::int16_t Entry(std::int64_t k) const {
    return k >= 1 && k <= kClientIndexEntries ? GetInt16(Bytes, 2 * static_cast<std::size_t>(k - 1)) : 0;
  }
  void SetEntry(std::int64_t k, std::int16_t value) {
    if (k >= 1 && k <= kClientIndexEntries) SetInt16(Bytes, 2 * static_cast<std::size_t>(k - 1), value);
  }
};

// A length byte above a text's size reads as its size.
FixedText<12> ClientCodeOf(const ClientRecord& record);
FixedText<30> ClientNameOf(const ClientRecord& record);

// Sets every field to its blank value. Only the length byte of a text is set;
// the characters behind it and the reserved bytes keep what the buffer held.
void BlankClientRecord(ClientRecord& record);
// The record that takes the place of one that cannot be read: a blank record
// marked "MANGLED", with a comment that says so. It is built on a zeroed
// buffer, so that nothing of the record read before it is carried into it.
void MakeReplacedClientRecord(ClientRecord& record);

// The index entry of a record, in 16-bit arithmetic that wraps around: the
// sum of up to 15 bytes of ClientCode less 32 each (1 when it is 0) times 32,
// plus the name's upper-cased first character less 64 (0 when below).
std::int16_t IndexEntryOf(const ClientRecord& record);

}  // namespace korvex
