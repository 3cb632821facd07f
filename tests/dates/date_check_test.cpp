/*
 * Drives typed date texts through CheckDate, which reads the session's edit buffer and leaves its
 * results in the session: a day number, an error flag and often a rewritten buffer. A missing
 * month or year comes from the date context, which SetToday fills from the DOS date. Day numbers
 * run from 1 for 1 JAN 60 to 32767 for 16 SEP 49, in 2049, and 0 means no date. A rejection also
 * waits for a key, so a session that expects one needs keys queued first.
 */
#include "dates/date_check.h"

#include <gtest/gtest.h>

#include <string>

#include "dates/date_text.h"
#include "support/session.h"

namespace korvex {
namespace {

// A session on 5 JAN 91 with the date context at January 1991.
struct January1991 : test::TestSession {
  January1991() {
    s.dates.MonthName = "JAN";
    s.dates.YearText = "91";
    s.dates.TodayNumber = 11328;
    keys.Type("\r\r");  // answers for rejection messages
  }
  // Checks text; the accepted date's text, or "rejected".
  std::string Check(const std::string& text) {
    s.input.EditBuffer = text;
    CheckDate(s);
    // The flag must be looked at before the number, since a rejection leaves 0 there, which is no
    // day to turn into text.
    if (s.dates.DateError) return "rejected";
    return DateTextOf(s, Real6(s.dates.DateNumber)).str();
  }
};

TEST(CheckDate, TypedForms) {
  // A bare day takes its month and year from the context, and a month with a year means its first
  // day. Digits are read month first, so 13/01/91 fails on month 13. A day up to 31 may run past a
  // short month: 31 FEB 91 is three days after 28 FEB and becomes 3 MAR. Years 60 to 99 fall in
  // the 1900s and 00 to 49 in the 2000s, which puts 17 SEP 49 one day past the last number.
  const struct {
    const char* typed;
    const char* result;
  } cases[] = {
      {"15", "15 JAN 91"},       {"15 jan", "15 JAN 91"},    {"5 JANUARY 91", "5 JAN 91"}, {"jan 92", "1 JAN 92"},
      {"0192", "1 JAN 92"},      {"1/92", "1 JAN 92"},       {"01 92", "1 JAN 92"},        {"1/5/91", "5 JAN 91"},
      {"01-05-91", "5 JAN 91"},  {"010591", "5 JAN 91"},     {"12-25-91", "25 DEC 91"},    {"29 FEB 92", "29 FEB 92"},
      {"31 FEB 91", "3 MAR 91"}, {"t", "5 JAN 91"},          {"today", "5 JAN 91"},        {"T", "5 JAN 91"},
      {"1.5.91", "5 JAN 91"},    {"15JAN91", "rejected"},  // read as 15JAN 91, month "AN "
      {"JAN91", "1 JAN 91"},     {"jan 00", "1 JAN 00"},     {"jan 60", "1 JAN 60"},       {"16 sep 49", "16 SEP 49"},
      {"13/01/91", "rejected"},  {"01/05/1991", "rejected"}, {"5JAN91", "rejected"},       {"15 XYZ 91", "rejected"},
      {"0", "rejected"},         {"32 JAN 91", "rejected"},  {"00 JAN 91", "rejected"},    {"abc", "rejected"},
      {"17 SEP 49", "rejected"}, {"jan 59", "rejected"},     {"oct 49", "rejected"},
  };
  for (const auto& c : cases) {
    // A new session for each text keeps an earlier error, rewritten buffer or used-up key from
    // affecting the next.
    January1991 t;
    EXPECT_EQ(t.Check(c.typed), c.result) << c.typed;
  }
}

TEST(CheckDate, DayNumbersAndRewrittenText) {
  January1991 t;
  EXPECT_EQ(t.Check("15"), "15 JAN 91");
  // Ten days after 5 JAN 91: 11328 + 10.
  EXPECT_EQ(t.s.dates.DateNumber, 11338);
  EXPECT_EQ(t.s.input.EditBuffer.view(), "15 JAN 91");
  t.Check("5 JANUARY 91");
  // The rewritten form depends on what was typed: a named month gets a two-digit day and a short
  // name, separators between digits vanish, and "today" becomes a date without a leading zero.
  EXPECT_EQ(t.s.input.EditBuffer.view(), "05 JAN 91");
  t.Check("1/5/91");
  EXPECT_EQ(t.s.input.EditBuffer.view(), "010591");
  t.Check("jan 00");
  EXPECT_EQ(t.s.dates.DateNumber, 14611);
  t.Check("today");
  EXPECT_EQ(t.s.input.EditBuffer.view(), "5 JAN 91");
  EXPECT_EQ(t.s.dates.DateNumber, 11328);
}

TEST(CheckDate, ARejectionReportsWaitsAndLeavesNoDate) {
  January1991 t;
  // A stale number shows that a rejection resets it to 0 and does not merely leave it alone.
  t.s.dates.DateNumber = 99;
  EXPECT_EQ(t.Check("13/01/91"), "rejected");
  EXPECT_EQ(t.s.dates.DateNumber, 0);
  EXPECT_EQ(t.Trimmed(25), "130191 is an unacceptable date -- press <\xC4\xD9");
  EXPECT_EQ(t.con.screen().TakeBells(), 1);
  EXPECT_EQ(t.s.input.ScratchKey, 13);
  EXPECT_EQ(t.Check("14 JAN 91"), "14 JAN 91");  // the next accepted text clears the error
  EXPECT_FALSE(t.s.dates.DateError);
}

TEST(CheckDate, AnEmptyTextChangesNothing) {
  January1991 t;
  t.s.dates.DateNumber = 1234;
  // Starting with the flag set shows that an empty text still clears the error, though it keeps
  // the previous day number.
  t.s.dates.DateError = true;
  t.s.input.EditBuffer = "";
  CheckDate(t.s);
  EXPECT_FALSE(t.s.dates.DateError);
  EXPECT_EQ(t.s.dates.DateNumber, 1234);
}

TEST(ReportBadDate, AKeyWithoutACharacterIsTakenWhole) {
  test::TestSession t;
  t.keys.Press(75).Type("x");  // Left, then a typed x
  t.s.input.EditBuffer = "99";
  ReportBadDate(t.s);
  EXPECT_TRUE(t.s.dates.DateError);
  EXPECT_EQ(t.con.ReadKeyCode(), 'x');  // not the scan code 75 ('K') of Left
}

TEST(CheckDate, AcceptsTheTextOfEveryDayNumber) {
  test::TestSession t;
  // 32767 is the largest signed 16-bit value. The loop covers the whole range, so DateTextOf and
  // CheckDate must stay exact inverses, including the choice of century.
  for (int n = 1; n <= 32767; ++n) {
    t.s.input.EditBuffer = DateTextOf(t.s, Real6(n));
    CheckDate(t.s);
    ASSERT_FALSE(t.s.dates.DateError) << n;
    ASSERT_EQ(t.s.dates.DateNumber, n) << t.s.input.EditBuffer.view();
  }
}

TEST(CleanNumber, ReducesATextToItsNumericCore) {
  // Signs and digits survive while surrounding characters go, a leading point gains a zero, and
  // the result is cut at 12 characters. The text abc still leaves c, so a result need not contain
  // a digit.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"05", "05"},  {"5J", "5"}, {"$12.50x", "12.50"}, {"-12", "-12"}, {"(12)", "12"},
               {".5", "0.5"}, {"-", "-"},  {"abc", "c"},         {"", ""},       {"1234567890123", "123456789012"},
               {"a-b7", "-7"}};
  for (const auto& c : cases) EXPECT_EQ(CleanNumber(c.in).view(), c.out) << c.in;
}

TEST(SetToday, FillsTheContextAndTheDayNumber) {
  const struct {
    dos::Date date;
    const char* year_text;
    int number;
    const char* buffer;
  } cases[] = {{{1999, 12, 31}, "99", 14610, "31 DEC 99"},
               {{2000, 1, 1}, "00", 14611, "01 JAN 00"},
               {{1991, 1, 5}, "91", 11328, "05 JAN 91"},
               {{2026, 12, 22}, "26", 24463, "22 DEC 26"}};
  for (const auto& c : cases) {
    test::TestSession t;
    t.dos.SetToday(c.date);
    SetToday(t.s);
    EXPECT_EQ(t.s.dates.YearText.view(), c.year_text);
    EXPECT_EQ(t.s.dates.TodayNumber, c.number);
    EXPECT_EQ(t.s.input.EditBuffer.view(), c.buffer);
    EXPECT_EQ(t.s.dates.MonthNumber, c.date.month);
    // DayText has no leading zero, while the edit buffer pads the day: 5 against "05 JAN 91".
    EXPECT_EQ(t.s.dates.DayText.view(), std::to_string(c.date.day));
    EXPECT_EQ(t.s.dates.MonthName.view(), MonthNameOf(c.date.month));
  }
}

TEST(SetToday, ADateWithoutADayNumberGivesNoDateAndNoMessage) {
  // These dates lie just past the last day number, well past it, and one day before number 1. The
  // month is still filled in, and no message appears that would wait for a key.
  for (dos::Date d : {dos::Date{2049, 9, 17}, dos::Date{2050, 1, 1}, dos::Date{1959, 12, 31}}) {
    test::TestSession t;
    t.dos.SetToday(d);
    SetToday(t.s);
    EXPECT_EQ(t.s.dates.TodayNumber, 0) << d.year;
    EXPECT_FALSE(t.s.dates.DateError);
    EXPECT_EQ(t.Trimmed(25), "");
    EXPECT_EQ(t.s.dates.MonthNumber, d.month);
  }
  test::TestSession last;
  last.dos.SetToday(dos::Date{2049, 9, 16});
  SetToday(last.s);
  EXPECT_EQ(last.s.dates.TodayNumber, 32767);
}

}  // namespace
}  // namespace korvex
