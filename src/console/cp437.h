// The PC character set (code page 437): what each screen byte looks like, and
// which byte a typed Unicode character stands for.
#pragma once

#include <cstdint>
#include <string>

namespace korvex::console {

char32_t Cp437ToUnicode(std::uint8_t c);
// The CP437 byte of a typed character, or -1 when the set has none.
int UnicodeToCp437(char32_t c);
void AppendUtf8(std::string& out, char32_t c);

}  // namespace korvex::console
