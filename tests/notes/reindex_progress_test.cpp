// The progress of the note job as a terminal shows it, frame by frame: its
// message, then " Note " and the note number at column 28 of the status
// line and the ">" marker at column 35, black on light grey, over a whole
// month of notes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "notes/reindex.h"
#include "shell/program.h"
#include "support/note_month_files.h"
#include "support/session.h"
#include "support/settings_file.h"

namespace korvex {
namespace {

using test::NoteMonthFiles;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

TEST(NotePassProgress, EveryFrameShowsAVisitedNoteInOrderWithTheMarkerOverItsThousandsDigit) {
  NoteMonthFiles f = NoteMonthFiles::FullMonth();
  for (int n = 7; n <= kNoteCount; n += 7) f.Entry(n, 0);  // not in use: never shown
  test::RecordedSession t;
  test::SettingsFile{}.WriteTo(t.dir);
  f.WriteTo(t.dir, "MAR91");
  StartSession(t.s);
  t.keys.Type("yyMAR 91\r");
  const auto in_use = [&](int n) { return n >= 1 && n <= kNoteCount && n % 7 != 0; };

  ReindexNotes(t.s);
  t.con.Flush();  // the screen as the job left it

  // The frames from the job's message on.
  const std::string message = "Re-indexing Notes ...";
  std::size_t first = 0;
  while (first < t.display.frames.size() && t.display.frames[first].rows[24].substr(0, 21) != message) ++first;
  ASSERT_GE(t.display.frames.size(), first + 2) << "no frame was drawn during the pass";
  int last = 0;
  for (std::size_t i = first; i < t.display.frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const auto& frame = t.display.frames[i];
    EXPECT_EQ(frame.rows[24].substr(0, 27), message + std::string(6, ' '));
    if (i == first && frame.rows[24].substr(27, 11) == std::string(11, ' ')) continue;  // before the first note
    const std::string progress = frame.rows[24].substr(27, 11);
    ASSERT_EQ(progress.substr(0, 7), " Note  ") << progress;
    for (int col = 28; col <= 38; ++col) EXPECT_EQ(frame.bottom_attrs[col - 1], 0x70) << col;
    // Columns 35 to 38: the number right-aligned, its first column possibly
    // covered by the marker.
    const std::string number = progress.substr(7);
    int low = 0, digits = 0;
    for (std::size_t j = 1; j < 4; ++j) {
      if (IsDigit(number[j])) {
        low = low * 10 + (number[j] - '0');
        ++digits;
      } else {
        ASSERT_EQ(number[j], ' ') << progress;
        ASSERT_EQ(digits, 0) << progress;  // no blank after a digit
      }
    }
    int n = 0;
    if (number[0] == '>') {
      // Any thousands digit: the first note in use from the last one on.
      n = low;
      while (n <= kNoteCount && (n < last || !in_use(n))) n += 1000;
    } else if (IsDigit(number[0])) {
      n = (number[0] - '0') * 1000 + low;
    } else {
      ASSERT_EQ(number[0], ' ') << progress;
      n = low;
    }
    EXPECT_TRUE(in_use(n)) << progress;
    EXPECT_GE(n, last) << progress;
    last = n;
  }
  EXPECT_EQ(t.display.frames.back().rows[24].substr(27, 11), " Note  >180");
}

}  // namespace
}  // namespace korvex
