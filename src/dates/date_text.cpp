/*
 * Converts between day numbers, month names and date texts, using one table of names and one of
 * day offsets. DateTextOf does the calendar arithmetic and leaves month, day and year in s.dates
 * as it goes, so a call replaces the session's date context unless the whole part of the number is
 * below 1.
 */
#include "dates/date_text.h"

#include <array>
#include <cmath>
#include <string>

namespace korvex {

namespace {
constexpr std::array<std::string_view, 12> kMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::array<std::int16_t, 12> kMonthStarts = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
}  // namespace

std::int16_t MonthStart(int month) { return month >= 1 && month <= 12 ? kMonthStarts[month - 1] : 0; }

std::string_view MonthNameOf(int month) { return month >= 1 && month <= 12 ? kMonthNames[month - 1] : ""; }

FixedText<5> YearTextOf(int year_index) {
  // 0 to 39 are 1960 to 1999 (60 to 99), 40 to 99 are 2000 to 2059 (00 to 59);
  // later indexes keep counting round the century.
  const int two = year_index < 40 ? year_index + 60 : (year_index - 40) % 100;
  const char text[2] = {static_cast<char>('0' + two / 10), static_cast<char>('0' + two % 10)};
  return FixedText<5>(std::string_view(text, 2));
}

void MonthNameOfNumber(SessionState& s) {
  const int m = s.dates.MonthNumber;
  if (m >= 1 && m <= 12) s.dates.MonthName = kMonthNames[m - 1];
}

void MonthNumberOfName(SessionState& s) {
  s.dates.MonthNumber = 0;
  for (int m = 1; m <= 12; ++m)
    if (s.dates.MonthName.view() == kMonthNames[m - 1]) s.dates.MonthNumber = static_cast<std::int16_t>(m);
}

FixedText<80> DateTextOf(SessionState& s, Real6 number) {
  const double whole = std::trunc(number.ToDouble());
  if (whole <= 0) return FixedText<80>("         ");
  const auto n = static_cast<std::int64_t>(whole);
  const std::int64_t c = n / 1461;  // whole four-year cycles, each starting with its leap year
  std::int64_t r = n - 1461 * c;
  std::int64_t y = 0;
  // The first year of a cycle has 366 days; dropping its extra day lets the later years divide by
  // 365. Day 367 gives r = 366, y = 1 and d = 1, which is 1 JAN 61.
  if (r > 366) {
    r -= 1;
    y = r / 365;
  }
  std::int64_t year = 4 * c + y;
  const std::int64_t d = r - 365 * y;
  int month = 12;
  std::int64_t day = 31;
  // Day 1461 gives c = 1 and r = 0, so year 4 becomes 3: 31 DEC 63.
  if (d == 0) {
    year -= 1;  // the last day of the year before
  } else {
    const bool leap = d > 59 && year % 4 == 0;
    // Searches down for the first month that starts below d. In a leap year d = 60 is not above
    // March's shifted start of 60, so February takes it: 60 - 31 = 29.
    for (month = 12; month > 1; --month)
      if (kMonthStarts[month - 1] + (leap && month >= 3 ? 1 : 0) < d) break;
    day = d - kMonthStarts[month - 1] - (leap && month >= 3 ? 1 : 0);
  }
  s.dates.MonthNumber = static_cast<std::int16_t>(month);
  MonthNameOfNumber(s);
  s.dates.DayText = std::to_string(day);
  s.dates.YearText = YearTextOf(static_cast<int>(year));
  FixedText<80> text(s.dates.DayText.view());
  text.Append(" ").Append(s.dates.MonthName.view()).Append(" ").Append(s.dates.YearText.view());
  return text;
}

}  // namespace korvex
