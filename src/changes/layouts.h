// How the record of changes names the bytes of a file's records: the
// fields of each record format, which the jobs declare and the OS layer
// never reads.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace korvex::changes {

// How a field's bytes read: a 16-bit signed integer, one unsigned byte, a
// text of a length byte and its characters, or bytes shown in hexadecimal.
enum class FieldKind : std::uint8_t { kInt16, kByte, kText, kBytes };

// A field, or an array of count fields of width bytes each, named
// name[1] to name[count].
struct FieldLayout {
  std::string_view name;
  std::uint16_t offset = 0;
  std::uint16_t width = 2;
  std::uint16_t count = 1;
  FieldKind kind = FieldKind::kInt16;
};

struct RecordLayout {
  std::string_view name;  // "EntryRecord"
  std::span<const FieldLayout> fields;
};

// The layouts of a file's records: record 0 may have one of its own.
struct FileLayout {
  const RecordLayout* first = nullptr;  // record 0; none: rest
  const RecordLayout* rest = nullptr;
  const RecordLayout* Of(std::int64_t record) const { return record == 0 && first != nullptr ? first : rest; }
};

}  // namespace korvex::changes
