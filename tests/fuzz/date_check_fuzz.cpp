// The date check over any typed text: it never fails, and a text it accepts
// has a day number whose date text names a real month and a two-digit year,
// which is what the note job builds file names from.
#include <cstdint>
#include <string_view>

#include "common/run_time_stop.h"
#include "dates/date_check.h"
#include "dates/date_text.h"
#include "fuzz/fuzz_session.h"

using namespace korvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzSession f;
  SetToday(f.s);
  f.keys.Type("\r");  // the key that a rejected text waits for
  f.s.input.EditBuffer = std::string_view(reinterpret_cast<const char*>(data), size);
  try {
    CheckDate(f.s);
  } catch (const ProgramEnd&) {
    return 0;  // a rejection waited for more keys than the one typed
  }
  if (!f.s.dates.DateError) {
    KORVEX_FUZZ_EXPECT(f.s.dates.DateNumber >= 1 && f.s.dates.DateNumber <= kLastDayNumber);
    DateTextOf(f.s, Real6(f.s.dates.DateNumber));
    KORVEX_FUZZ_EXPECT(f.s.dates.MonthNumber >= 1 && f.s.dates.MonthNumber <= 12);
    KORVEX_FUZZ_EXPECT(f.s.dates.MonthName.size() == 3);
    KORVEX_FUZZ_EXPECT(f.s.dates.YearText.size() == 2);
  }
  return 0;
}
