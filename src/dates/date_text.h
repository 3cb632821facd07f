// Day numbers (1 JAN 1960 is day 1), month names, two-digit year texts and
// date texts such as 5 JAN 91, over the session's current date context.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/fixed_text.h"
#include "common/real6.h"
#include "common/session_state.h"

namespace korvex {

inline constexpr std::int16_t kLastDayNumber = 32767;  // 16 SEP 2049

// Days of a common year before the first of each month.
std::int16_t MonthStart(int month);
std::string_view MonthNameOf(int month);  // "JAN" to "DEC"; empty outside 1 to 12
// The two-digit year text of a year index (the year minus 1960).
FixedText<5> YearTextOf(int year_index);

// MonthName from MonthNumber when it is 1 to 12; otherwise unchanged.
void MonthNameOfNumber(SessionState& s);
// MonthNumber from MonthName (exact, same case), or 0.
void MonthNumberOfName(SessionState& s);
// The date text of day number n, which also becomes the date context.
// n = 0 (no date) gives nine blanks and changes nothing; so does a negative
// n, which no date has.
FixedText<80> DateTextOf(SessionState& s, Real6 n);

}  // namespace korvex
