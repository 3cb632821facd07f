#include "common/shareable.h"

#include <cstdint>

namespace korvex {

namespace {
constexpr std::uint8_t kShareableAttribute = 0x80;
}  // namespace

void MarkShareable(SessionState& s, std::string_view name) {
  if (!s.settings.MultiUser) return;
  s.dos.SetFileMode(dos::kModeShared);
  s.dos.SetAttributes(name.substr(0, 14), kShareableAttribute);  // the outcome does not matter
}

}  // namespace korvex
