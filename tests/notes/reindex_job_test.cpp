// The note job as the user meets it: the warning, the two questions, the
// month prompt and the month whose files are repaired, inside the job lock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notes/reindex.h"
#include "shell/program.h"
#include "support/note_job_texts.h"
#include "support/note_month_files.h"
#include "support/session.h"
#include "support/settings_file.h"

namespace korvex {
namespace {

using test::Bytes;
using test::NoteMonthFiles;

using test::kFirstQuestion;
using test::kMonthPrompt;
using test::kNoteWarning;
using test::kSecondQuestion;

// Months whose files lie in the data directory, each with one broken link.
const char* const kMonths[] = {"JAN91", "FEB91", "MAR91", "SEP49", "OCT49", "DEC59"};
const NoteMonthFiles kMonthFiles = NoteMonthFiles(3, 2).Note(1, {1, 3}).Note(2, {2});
const Bytes kRepaired = kMonthFiles.NoteWithErased({{1, 2}});

// A session started as a run starts, on 5 JAN 91, whose screen is recorded
// frame by frame (a frame is drawn at every wait for a key).
struct NoteJob : test::RecordedSession {
  NoteJob() {
    test::SettingsFile{}.WriteTo(dir);
    for (const char* month : kMonths) kMonthFiles.WriteTo(dir, month);
    dos.SetToday(dos::Date{1991, 1, 5});
    StartSession(s);
  }
  std::string Row(int row) const {
    char buf[console::Screen::kCols];
    std::string r(con.screen().RowText(row, buf));
    r.erase(r.find_last_not_of(' ') + 1);
    return r;
  }
  // The months whose note files the run changed.
  std::string Repaired() const {
    std::string changed;
    for (const char* month : kMonths) {
      const Bytes note = dir.Read(std::string(month) + "NOT.QDF");
      if (note == kMonthFiles.note) continue;
      EXPECT_EQ(note, kRepaired) << month;
      changed += changed.empty() ? month : std::string(" ") + month;
    }
    for (const char* month : kMonths) {
      EXPECT_EQ(dir.Read(std::string(month) + "NOT.QDI"), kMonthFiles.index) << month;
      EXPECT_EQ(dir.Read(std::string(month) + "NTE.QDF"), kMonthFiles.portion) << month;
    }
    return changed;
  }
  bool AnyFrameShows(int row, const std::string& text) const {
    for (const auto& f : display.frames) {
      std::string r = f.rows[static_cast<std::size_t>(row - 1)];
      r.erase(r.find_last_not_of(' ') + 1);
      if (r == text) return true;
    }
    return false;
  }
};

TEST(NoteJob, WritesTheWarningAtTheCursorOverWhatTheScreenHolds) {
  NoteJob j;
  j.con.WriteDirect("row one stays", 1, 1, 0x07);
  j.con.WriteDirect("row twenty stays", 20, 1, 0x07);
  j.con.MoveCursor(1, 3);
  j.keys.Type("n");
  ReindexNotes(j.s);
  EXPECT_EQ(j.Row(1), "row one stays");
  EXPECT_EQ(j.Row(2), "");
  for (std::size_t i = 0; i < kNoteWarning.size(); ++i) EXPECT_EQ(j.Row(3 + static_cast<int>(i)), kNoteWarning[i]);
  EXPECT_EQ(j.Row(11), "");
  EXPECT_EQ(j.Row(20), "row twenty stays");
}

TEST(NoteJob, ARefusalAtEitherQuestionEndsTheJobBeforeAnyNoteFileIsOpened) {
  struct {
    const char* keys;
    std::string last_question;
    int bells;
  } const cases[] = {
      {"n", kFirstQuestion, 2},        {"N", kFirstQuestion, 2},
      {"x\x1b\rn", kFirstQuestion, 2},  // other keys are ignored
      {"yn", kSecondQuestion, 4},      {"Yx\x1bN", kSecondQuestion, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    NoteJob j;
    j.keys.Type(c.keys);
    j.con.Flush();  // the bells so far
    const std::size_t frames = j.display.frames.size();
    const auto names = j.dir.Names();
    j.dos.InjectFault(1, dos::kAccessDenied);  // any file operation would meet it
    ReindexNotes(j.s);
    EXPECT_TRUE(j.dos.FaultArmed());
    EXPECT_EQ(j.s.status.WorkLine.view(), "\a" + c.last_question + "\a");
    j.con.Flush();
    int bells = 0;
    for (std::size_t i = frames; i < j.display.frames.size(); ++i) bells += j.display.frames[i].bells;
    EXPECT_EQ(bells, c.bells);
    EXPECT_EQ(j.Row(25).substr(0, c.last_question.size()), c.last_question);
    EXPECT_EQ(j.dir.Names(), names);
    EXPECT_EQ(j.Repaired(), "");
  }
}

TEST(NoteJob, TheMonthPromptSuggestsTheCurrentMonthAndTheFieldStartsAtColumn42) {
  NoteJob j;
  j.keys.Type("yyMAR 91\x1b");
  ReindexNotes(j.s);
  EXPECT_TRUE(j.AnyFrameShows(25, kMonthPrompt + "JAN 91"));
  // Esc leaves the typed text drawn in the field, from column 42.
  EXPECT_EQ(j.Row(25), kMonthPrompt + "MAR 91");
  EXPECT_EQ(j.con.screen().At(42, 25).attr, 0x1F);  // the normal colours, white on blue
  EXPECT_EQ(j.Repaired(), "");
}

// The entries typed after y y and the month whose files are repaired.
TEST(NoteJob, TheMonthTypedChoosesTheFilesAndARejectedEntryIsAskedAgain) {
  struct {
    const char* typed;
    const char* repaired;
  } const cases[] = {
      {"\r", "JAN91"},  // empty: the current month
      {"MAR 91\r", "MAR91"},
      {"mar 91\r", "MAR91"},
      {"mar91\r", "MAR91"},
      {"0391\r", "MAR91"},
      {"t\r", "JAN91"},
      {"xyz\r FEB 91\r", "FEB91"},  // rejected, a key, then accepted
      {"13/91\r\rxyz\r\rMAR 91\r", "MAR91"},
      {"SEP 49\r", "SEP49"},
      {"OCT 49\r\rSEP 49\r", "SEP49"},  // no day number after 16 SEP 2049
      {"DEC 59\r\r\r", "JAN91"},
      {"\x1b", ""},
      {"MAR 91\x1b", ""},
      {"xyz\r\r\x1b", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    NoteJob j;
    j.keys.Type(std::string("yy") + c.typed);
    ReindexNotes(j.s);
    EXPECT_EQ(j.Repaired(), c.repaired);
    EXPECT_FALSE(j.keys.HasKey());  // every key was used
  }
}

TEST(NoteJob, ARejectedEntryIsReportedAndTheCurrentMonthSuggestedAgain) {
  NoteJob j;
  j.keys.Type("yyOCT 49\r\r\x1b");
  ReindexNotes(j.s);
  EXPECT_TRUE(j.AnyFrameShows(25, "OCT 49 is an unacceptable date -- press <\xC4\xD9"));
  EXPECT_EQ(j.Row(25), kMonthPrompt.substr(0, kMonthPrompt.size() - 1));  // Esc in the second prompt, nothing typed
  EXPECT_EQ(j.Repaired(), "");
}

TEST(NoteJob, TheRepairShowsItsMessageAndEndsWithoutAnother) {
  NoteJob j;
  j.keys.Type("yy\r");
  ReindexNotes(j.s);
  EXPECT_EQ(j.Row(25), "Re-indexing Notes ..." + std::string(6, ' ') + " Note  >  2");
  EXPECT_EQ(j.s.status.WorkLine.view(), "Re-indexing Notes ...");
  EXPECT_EQ(j.Repaired(), "JAN91");
}

TEST(NoteJob, AMonthWithoutFilesEndsSilentlyAfterItsMessage) {
  NoteJob j;
  j.keys.Type("yyAPR 91\r");
  const auto names = j.dir.Names();
  ReindexNotes(j.s);
  EXPECT_EQ(j.Row(25), "Re-indexing Notes ...");
  EXPECT_EQ(j.dir.Names(), names);
  EXPECT_EQ(j.Repaired(), "");
}

// The job runs while this workstation holds the lock, and the lock is gone
// after the run.
struct LockSeen : console::Display {
  const test::TempDir& dir;
  int asked = 0;       // frames showing a question or the month prompt
  int asked_held = 0;  // those while the lock file existed
  explicit LockSeen(const test::TempDir& d) : dir(d) {}
  void Show(const console::Screen& screen, int) override {
    char buf[console::Screen::kCols];
    const std::string_view row = screen.RowText(25, buf);
    if (row.starts_with("Do you") || row.starts_with("ARE YOU") || row.starts_with(kMonthPrompt)) {
      ++asked;
      if (dir.Exists("TX.LOK")) ++asked_held;
    }
  }
};

TEST(NoteJob, RunsInsideTheJobLock) {
  test::TempDir dir;
  test::SettingsFile{.lock_drive = 'C', .multi_user = 1}.WriteTo(dir);
  kMonthFiles.WriteTo(dir, "FEB91");
  dos::Dos dos{dir.path()};
  dos.SetToday(dos::Date{1991, 2, 28});
  console::ScriptedKeyboard keys;
  LockSeen seen(dir);
  console::Console con{keys, &seen};
  SessionState s{dos, con};
  s.locks.UserInitials = "JD";
  keys.Type("yy\r", 1);  // typed after the lock is taken, which reads a key waiting then
  ProgramEntry(s, 'N');
  EXPECT_GE(seen.asked, 3);  // drawn at least when each waited for a key
  EXPECT_EQ(seen.asked_held, seen.asked);
  EXPECT_FALSE(dir.Exists("TX.LOK"));
  EXPECT_EQ(dir.Read("FEB91NOT.QDF"), kRepaired);
}

}  // namespace
}  // namespace korvex
