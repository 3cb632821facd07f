// Little-endian field access inside fixed-size records. Records are byte
// arrays; fields are read and written in place so that every other byte of the
// record stays exactly as it was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvex {

inline std::int16_t GetInt16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline void SetInt16(std::span<std::uint8_t> bytes, std::size_t offset, std::int16_t value) {
  const auto raw = static_cast<std::uint16_t>(value);
  bytes[offset] = static_cast<std::uint8_t>(raw & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(raw >> 8);
}

}  // namespace korvex
