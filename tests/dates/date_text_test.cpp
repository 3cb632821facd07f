/*
 * Checks the conversion of day numbers to short date texts, with day 1 as 1 January 1960.
 * DateTextOf returns the text and also fills the session's date context, which the two month
 * conversions read and write. Fixed cases pin the edges, and a sweep compares each positive 16-bit
 * number with the chrono calendar.
 */
#include "dates/date_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/session.h"

namespace korvex {
namespace {

TEST(DateTextOf, KnownDayNumbers) {
  // The pairs sit around leap days and year ends. For 11328, the 31 years 1960 to 1990 hold 31 *
  // 365 + 8 = 11323 days, which leaves 5 JAN 91.
  const struct {
    int n;
    const char* text;
  } cases[] = {{1, "1 JAN 60"},     {60, "29 FEB 60"},    {366, "31 DEC 60"},   {367, "1 JAN 61"},
               {1460, "30 DEC 63"}, {1461, "31 DEC 63"},  {1462, "1 JAN 64"},   {11328, "5 JAN 91"},
               {14611, "1 JAN 00"}, {32767, "16 SEP 49"}, {14670, "29 FEB 00"}, {14671, "1 MAR 00"}};
  for (const auto& c : cases) {
    test::TestSession t;
    EXPECT_EQ(DateTextOf(t.s, Real6(c.n)).view(), c.text) << c.n;
  }
}

TEST(DateTextOf, SetsTheDateContext) {
  test::TestSession t;
  DateTextOf(t.s, Real6(11328));
  EXPECT_EQ(t.s.dates.MonthName.view(), "JAN");
  EXPECT_EQ(t.s.dates.MonthNumber, 1);
  EXPECT_EQ(t.s.dates.DayText.view(), "5");
  EXPECT_EQ(t.s.dates.YearText.view(), "91");
}

TEST(DateTextOf, NoDateIsNineBlanksAndLeavesTheContext) {
  for (int n : {0, -1, -32768}) {
    test::TestSession t;
    // A valid date comes first so that the context holds known values, which the blank result must
    // not overwrite.
    DateTextOf(t.s, Real6(11328));
    EXPECT_EQ(DateTextOf(t.s, Real6(n)).view(), "         ") << n;
    EXPECT_EQ(t.s.dates.MonthName.view(), "JAN");
    EXPECT_EQ(t.s.dates.DayText.view(), "5");
  }
}

TEST(DateTextOf, AgreesWithTheCivilCalendarForEveryDayNumber) {
  using namespace std::chrono;
  test::TestSession t;
  const sys_days day_one = sys_days(year(1960) / January / 1);
  for (int n = 1; n <= 32767; ++n) {
    const year_month_day ymd(day_one + days(n - 1));
    const int y = static_cast<int>(ymd.year());
    const std::string expected = std::to_string(static_cast<unsigned>(ymd.day())) + " " +
                                 std::string(MonthNameOf(static_cast<int>(static_cast<unsigned>(ymd.month())))) + " " +
                                 (y % 100 < 10 ? "0" : "") + std::to_string(y % 100);
    ASSERT_EQ(DateTextOf(t.s, Real6(n)).view(), expected) << n;
    ASSERT_EQ(t.s.dates.MonthNumber, static_cast<int>(static_cast<unsigned>(ymd.month()))) << n;
  }
}

TEST(MonthNames, ConvertBothWaysOnlyForExactNames) {
  test::TestSession t;
  for (int m = 1; m <= 12; ++m) {
    t.s.dates.MonthNumber = static_cast<std::int16_t>(m);
    MonthNameOfNumber(t.s);
    // Clearing the number proves that the next call derives it from the name.
    t.s.dates.MonthNumber = 0;
    MonthNumberOfName(t.s);
    EXPECT_EQ(t.s.dates.MonthNumber, m);
  }
  for (const char* name : {"Jan", "JANUA", "", "XYZ"}) {
    t.s.dates.MonthName = name;
    MonthNumberOfName(t.s);
    // The loop above ends with 12, so the first bad name shows that the number is reset to 0.
    EXPECT_EQ(t.s.dates.MonthNumber, 0) << name;
  }
  t.s.dates.MonthName = "MAR";
  for (int m : {0, 13, -1}) {
    t.s.dates.MonthNumber = static_cast<std::int16_t>(m);
    MonthNameOfNumber(t.s);
    EXPECT_EQ(t.s.dates.MonthName.view(), "MAR") << m;
  }
}

TEST(YearText, TwoDigitsForTheYears1960To2059) {
  EXPECT_EQ(YearTextOf(0).view(), "60");
  EXPECT_EQ(YearTextOf(39).view(), "99");
  // (60 + 40) % 100 is 0, so the text needs a leading zero.
  EXPECT_EQ(YearTextOf(40).view(), "00");
  EXPECT_EQ(YearTextOf(45).view(), "05");
  EXPECT_EQ(YearTextOf(99).view(), "59");
}

}  // namespace
}  // namespace korvex
