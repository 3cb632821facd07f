// CRC-32 (the polynomial of zip and PNG), for the checksums of the undo
// file: of its own pieces, and of each file as a run left it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace korvex::dos {

class Crc32 {
 public:
  void Add(std::span<const std::uint8_t> bytes) {
    static constexpr std::array<std::uint32_t, 256> kTable = [] {
      std::array<std::uint32_t, 256> t{};
      for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
      }
      return t;
    }();
    for (const std::uint8_t b : bytes) crc_ = kTable[(crc_ ^ b) & 0xFF] ^ (crc_ >> 8);
  }
  std::uint32_t Value() const { return crc_ ^ 0xFFFFFFFFu; }

 private:
  std::uint32_t crc_ = 0xFFFFFFFFu;
};

}  // namespace korvex::dos
