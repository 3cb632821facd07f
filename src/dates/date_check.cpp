#include "dates/date_check.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/real6.h"
#include "common/upper_text.h"
#include "dates/date_text.h"
#include "ui/status_line.h"

namespace korvex {

namespace {

using Text = FixedText<80>;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == '-' || c == '/'; }

// T[from..to], 1-based and inclusive, cut to the text's length.
std::string_view Sub(const Text& t, std::size_t from, std::size_t to) {
  const std::string_view v = t.view();
  if (from < 1 || from > v.size() || to < from) return {};
  return v.substr(from - 1, std::min(to, v.size()) - from + 1);
}

// Cuts t before position k, puts insert there and joins at most keep
// characters of what stood from position k + skip on.
void Rejoin(Text& t, std::size_t k, std::string_view insert, std::size_t skip, std::size_t keep) {
  const std::string head(Sub(t, 1, k - 1));
  const std::string tail(Sub(t, k + skip, k + skip + keep - 1));
  t = head;
  t.Append(insert).Append(tail);
}

void Insert(Text& t, std::size_t k, std::string_view what) { Rejoin(t, k, what, 0, 80); }
void Delete(Text& t, std::size_t k) { Rejoin(t, k, "", 1, 80); }

// A part of the text as a whole decimal number; anything else reads as 0.
int NumberOf(std::string_view part) {
  const FixedText<12> clean = CleanNumber(part);
  std::string_view v = clean.view();
  bool negative = false;
  if (!v.empty() && v.front() == '-') {
    negative = true;
    v.remove_prefix(1);
  }
  if (v.empty() || v.size() > 5) return 0;
  int n = 0;
  for (char c : v) {
    if (!IsDigit(c)) return 0;
    n = n * 10 + (c - '0');
  }
  if (n > 32767) return 0;
  return negative ? -n : n;
}

}  // namespace

FixedText<12> CleanNumber(std::string_view text) {
  std::string t(text.substr(0, 12));
  if (!t.empty() && t.front() == '.') t.insert(t.begin(), '0');
  bool minus = false;
  while (t.size() > 1 && !IsDigit(t.front())) {
    if (t.front() == '-') minus = true;
    t.erase(t.begin());
  }
  while (t.size() > 1 && !IsDigit(t.back())) t.pop_back();
  return FixedText<12>(minus ? "-" + t : t);
}

void ReportBadDate(SessionState& s) {
  Text message("\a");
  message.Append(s.input.EditBuffer.view()).Append(" is an unacceptable date -- press <\xC4\xD9");
  ShowMessage(s, message.view());
  s.input.ScratchKey = s.con.ReadKeyCode();
  // A key without a character comes in two halves; both belong to this wait,
  // so the second half does not arrive as a typed character later.
  if (s.input.ScratchKey == 0) s.con.ReadKeyCode();
  s.dates.DateError = true;
}

void CheckDate(SessionState& s) {
  Text& t = s.input.EditBuffer;
  s.dates.DateError = false;
  if (t.empty()) return;
  s.dates.DateNumber = 0;
  const auto L = [&t] { return t.size(); };
  const auto At = [&t](std::size_t k) { return t.At(k); };

  // Separators fall away; a lone digit before one gets a leading zero.
  for (std::size_t k = L(); k >= 2; --k) {
    if (!IsSeparator(At(k))) continue;
    if (k == 2 || IsSeparator(At(std::max<std::size_t>(1, k - 2)))) {
      Rejoin(t, k - 1, "0", 0, 9);
      ++k;
    }
    Rejoin(t, k, "", 1, 9);
  }

  if (L() < 3) {
    t.Append(" ").Append(s.dates.MonthName.view()).Append(" ").Append(s.dates.YearText.view());
  } else if (At(L() - 2) != ' ' && L() != 6 && IsDigit(At(L()))) {
    Insert(t, L() - 1, " ");
  }

  int month = 0, day = 0, year = 0;
  const auto month_of_name = [&](std::size_t from) {
    s.dates.MonthName = UpperText(Sub(t, from, from + 2));
    MonthNumberOfName(s);
    month = s.dates.MonthNumber;
  };
  if (L() == 6 && At(4) == ' ') {
    // MON YY
    month_of_name(1);
    year = NumberOf(Sub(t, 5, 6));
    day = 1;
  } else {
    if (L() == 5 && At(3) == ' ') Delete(t, 3);
    if (L() == 4) {
      // MMYY
      month = NumberOf(Sub(t, 1, 2));
      year = NumberOf(Sub(t, 3, 4));
      day = 1;
    } else if (UpperChar(At(1)) == 'T') {
      t = DateTextOf(s, Real6(s.dates.TodayNumber));
      s.dates.DateNumber = s.dates.TodayNumber;
      return;
    } else {
      if (At(2) == ' ') Insert(t, 1, "0");
      if (L() > 4 && !IsDigit(At(L())) && At(3) == ' ') {
        Text joined(Sub(t, 1, 6));
        joined.Append(" ").Append(s.dates.YearText.view());
        t = joined;
      }
      if (!IsDigit(At(4)) && L() > 6) {
        // DD MON YY, a longer month name cut to three letters
        month_of_name(4);
        day = NumberOf(Sub(t, 1, 2));
        while (L() > 7 && At(7) != ' ') Delete(t, 7);
        year = NumberOf(Sub(t, 8, 9));
      } else if (L() == 6) {
        // MMDDYY
        month = NumberOf(Sub(t, 1, 2));
        day = NumberOf(Sub(t, 3, 4));
        year = NumberOf(Sub(t, 5, 6));
      } else {
        ReportBadDate(s);
        return;
      }
    }
  }
  s.dates.MonthNumber = static_cast<std::int16_t>(month);

  if (year < 60) year += 100;
  const std::size_t l = L();
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 60 || year > 159 || l == 1 || l == 2 || l == 3 ||
      l == 5) {
    ReportBadDate(s);
    return;
  }
  const int y = year - 60;
  const int start = MonthStart(month);
  const Real6 sum(365.0 * y + (y - 1) / 4 + start + day + (y > 0 ? 1 : 0) + (y % 4 == 0 && start >= 59 ? 1 : 0));
  const double number = sum.ToDouble();
  // Beyond 16 SEP 2049 a day number no longer fits in 16 bits: no date.
  s.dates.DateNumber = number > kLastDayNumber ? 0 : static_cast<std::int16_t>(number);
  if (s.dates.DateNumber == 0) ReportBadDate(s);
}

void SetToday(SessionState& s) {
  const dos::Date today = s.dos.Today();
  FixedText<5> year_text(std::to_string(today.year));
  s.dates.DayText = std::to_string(today.day);
  s.dates.MonthNumber = static_cast<std::int16_t>(today.month);
  MonthNameOfNumber(s);
  s.dates.YearText = Sub(Text(year_text.view()), 3, 4);
  s.input.EditBuffer = s.dates.DayText.view();
  s.input.EditBuffer.Append(" ").Append(s.dates.MonthName.view()).Append(" ").Append(s.dates.YearText.view());
  const int key = today.year * 10000 + today.month * 100 + today.day;
  const bool in_range = key >= 19600101 && key <= 20490916;  // the days that have day numbers
  if (in_range) {
    CheckDate(s);
    s.dates.TodayNumber = s.dates.DateNumber;
  } else {
    s.dates.TodayNumber = 0;
  }
  MonthNumberOfName(s);
}

}  // namespace korvex
