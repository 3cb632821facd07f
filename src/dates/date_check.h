// The date check: the short forms users type (a day alone, day and month,
// month and year, digits with or without separators, T for today) turned into
// day numbers, and today's date at start-up.
#pragma once

#include <string_view>

#include "common/fixed_text.h"
#include "common/session_state.h"

namespace korvex {

// Examines EditBuffer, rewriting it as it normalises it, and sets DateNumber
// and DateError. A rejected text is reported on the status line and waits
// for a key. A date after 16 SEP 2049 has no 16-bit day number and is
// rejected like any other unacceptable date.
void CheckDate(SessionState& s);
void ReportBadDate(SessionState& s);
// The text reduced to its numeric core: 5J gives 5, (12) gives 12, .5 gives 0.5.
FixedText<12> CleanNumber(std::string_view text);
// Today from the operating system into TodayNumber and the date context. A
// date before 1 JAN 1960 or after 16 SEP 2049 has no day number: the context
// still names it, TodayNumber is 0 (no date) and no check is shown.
void SetToday(SessionState& s);

}  // namespace korvex
