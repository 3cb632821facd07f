// Mode N in a real 80x25 terminal: the warning and the questions as they
// appear, a refusal that changes nothing, and the repair of the month that
// Enter suggests or that the user types.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "e2e/tmux_run.h"
#include "support/note_job_texts.h"
#include "support/note_month_files.h"
#include "support/settings_file.h"

namespace korvex::test {
namespace {

// The questions as a terminal line shows them, without the trailing blank.
const std::string kFirst = kFirstQuestion.substr(0, kFirstQuestion.size() - 1);
const std::string kSecond = kSecondQuestion.substr(0, kSecondQuestion.size() - 1);

// This month as the files name it, such as MAR91, and as the prompt shows
// it, MAR 91.
struct Month {
  std::string stem, text;
};
Month ThisMonth() {
  static const char* const kNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char year[3];
  std::snprintf(year, sizeof year, "%02u", static_cast<unsigned>(local.tm_year + 1900) % 100u);
  const std::string name = kNames[local.tm_mon];
  return {name + year, name + " " + year};
}

// A data directory with the settings and the files of this month and of
// MAR 91, each month with a note whose second link is broken.
struct NoteData {
  TempDir data;
  const NoteMonthFiles files = NoteMonthFiles(3, 2).Note(1, {1, 3}).Note(2, {2});
  const Month now = ThisMonth();
  NoteData() {
    SettingsFile{}.WriteTo(data);
    files.WriteTo(data, now.stem);
    files.WriteTo(data, "MAR91");
  }
  // The stems of the months whose note file was repaired; every other file
  // is as it was.
  std::vector<std::string> Repaired() const {
    std::vector<std::string> repaired;
    for (const std::string& stem : {now.stem, std::string("MAR91")}) {
      const Bytes note = data.Read(stem + "NOT.QDF");
      if (note != files.note) {
        EXPECT_EQ(note, files.NoteWithErased({{1, 2}})) << stem;
        repaired.push_back(stem);
      }
      EXPECT_EQ(data.Read(stem + "NOT.QDI"), files.index) << stem;
      EXPECT_EQ(data.Read(stem + "NTE.QDF"), files.portion) << stem;
    }
    return repaired;
  }
};

TEST(NotesEndToEnd, TheWarningAndTheQuestionsAsWrittenAndNChangesNothing) {
  for (const char* answers : {"n", "y n"}) {
    SCOPED_TRACE(answers);
    NoteData d;
    const auto names = d.data.Names();
    TmuxRun run(d.data.path(), {.args = "N"});
    ASSERT_TRUE(run.WaitFor(kFirst));
    const auto screen = run.Screen();
    ASSERT_EQ(screen.size(), 25u);
    for (std::size_t i = 0; i < kNoteWarning.size(); ++i) EXPECT_EQ(screen[i], kNoteWarning[i]) << i + 1;
    EXPECT_EQ(screen[24].rfind(kFirst, 0), 0u) << screen[24];
    if (std::string(answers) == "y n") {
      run.Keys("y");
      ASSERT_TRUE(run.WaitFor(kSecond));
      EXPECT_EQ(run.Screen()[24].rfind(kSecond, 0), 0u);
    }
    run.Keys("n");
    EXPECT_EQ(run.WaitExit(), 0);
    EXPECT_TRUE(d.Repaired().empty());
    EXPECT_EQ(d.data.Names(), names);
    EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
  }
}

// Answers y to both questions and waits for the month prompt.
bool ProceedToTheMonth(TmuxRun& run) {
  if (!run.WaitFor(kFirst)) return false;
  run.Keys("y");
  if (!run.WaitFor(kSecond)) return false;
  run.Keys("y");
  return run.WaitFor(kMonthPrompt);
}

TEST(NotesEndToEnd, EnterOnTheSuggestedMonthRepairsThisMonthsFiles) {
  NoteData d;
  TmuxRun run(d.data.path(), {.args = "N"});
  ASSERT_TRUE(ProceedToTheMonth(run));
  EXPECT_EQ(run.Screen()[24], kMonthPrompt + d.now.text);
  run.Keys("Enter");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(d.Repaired(), std::vector<std::string>{d.now.stem});
  // Changed: the screen cleared at the end holds only the closing line of
  // standard error.
  const std::vector<std::string> screen = run.Screen();
  EXPECT_EQ(screen.at(0), "korvex N: 1 link erased in " + d.now.text + ": 1 no portion");
  for (std::size_t row = 1; row < screen.size(); ++row) EXPECT_EQ(screen[row], "") << row;
}

TEST(NotesEndToEnd, ATypedMonthRepairsThatMonthsFilesAndNoOther) {
  NoteData d;
  TmuxRun run(d.data.path(), {.args = "N"});
  ASSERT_TRUE(ProceedToTheMonth(run));
  run.Keys("'mar 91' Enter");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(d.Repaired(), std::vector<std::string>{"MAR91"});
}

}  // namespace
}  // namespace korvex::test
