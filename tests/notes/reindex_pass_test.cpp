// The pass over one month's notes on small byte-built files: which links are
// erased, which bytes stay, what the status line shows, and what a failing
// file operation at any point of a run leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/run_time_stop.h"
#include "notes/reindex.h"
#include "support/note_fixtures.h"
#include "support/note_month_files.h"
#include "support/session.h"

namespace korvex {
namespace {

using test::Bytes;
using test::NoteMonthFiles;

constexpr std::string_view kStem = "MAR91";

// A session whose date context names MAR 91 on data drive C.
struct NotePass {
  test::TestSession t;
  NotePass() {
    t.s.settings.DataDrive = 'C';
    t.s.dates.MonthName = "MAR";
    t.s.dates.YearText = "91";
  }
  void Run() {
    NoteMonth m(t.dos);
    ReindexNoteMonth(t.s, m);
    EXPECT_FALSE(m.NoteFile.IsOpen());
    EXPECT_FALSE(m.NoteIndexFile.IsOpen());
    EXPECT_FALSE(m.PortionFile.IsOpen());
  }
  // Columns 28 to 38 of row 25, where the progress goes.
  std::string Progress() const { return t.Row(25).substr(27, 11); }
};

using test::kPassCases;
using test::PassCase;

TEST(NotePass, ErasesExactlyTheLinksToUnreadablePortions) {
  for (const PassCase& c : kPassCases) {
    SCOPED_TRACE(c.what);
    NotePass p;
    const NoteMonthFiles f = c.build();
    f.WriteTo(p.t.dir, kStem);
    Bytes expected = f.note;
    for (auto [n, k] : c.erased) SetInt16(expected, NoteMonthFiles::Offset(n, k), 0);
    p.Run();
    EXPECT_EQ(p.t.dir.Read("MAR91NOT.QDF"), expected);
    EXPECT_EQ(p.t.dir.Read("MAR91NOT.QDI"), f.index);
    EXPECT_EQ(p.t.dir.Read("MAR91NTE.QDF"), f.portion);
    EXPECT_EQ(p.Progress(), c.progress);
    const std::uint8_t attr = c.progress == std::string(11, ' ') ? 0x07 : 0x70;
    for (int col = 28; col <= 38; ++col) EXPECT_EQ(p.t.con.screen().At(col, 25).attr, attr) << col;
    EXPECT_EQ(p.t.con.CursorColumn(), 1);  // the progress does not move the cursor
    EXPECT_EQ(p.t.con.CursorRow(), 1);
  }
}

TEST(NotePass, FindsTheMonthsFilesWhateverTheCaseOfTheirNames) {
  NotePass p;
  const NoteMonthFiles f = NoteMonthFiles(2, 1).Note(1, {1, 2});
  p.t.dir.Write("mar91not.qdf", f.note);
  p.t.dir.Write("Mar91Not.Qdi", f.index);
  p.t.dir.Write("mar91nte.QDF", f.portion);
  p.Run();
  EXPECT_EQ(p.t.dir.Read("mar91not.qdf"), f.NoteWithErased({{1, 2}}));
  EXPECT_EQ(p.t.dir.Names(), (std::vector<std::string>{"Mar91Not.Qdi", "mar91not.qdf", "mar91nte.QDF"}));
}

TEST(NotePass, AMonthWithAMissingFileIsLeftAloneAndCreatesNothing) {
  const NoteMonthFiles f = NoteMonthFiles(2, 0).Note(1, {1});
  for (const char* missing : {"MAR91NOT.QDF", "MAR91NOT.QDI", "MAR91NTE.QDF"}) {
    SCOPED_TRACE(missing);
    NotePass p;
    f.WriteTo(p.t.dir, kStem);
    std::filesystem::remove(p.t.dir.File(missing));
    const auto names = p.t.dir.Names();
    p.Run();
    EXPECT_EQ(p.t.dir.Names(), names);
    if (p.t.dir.Exists("MAR91NOT.QDF")) {
      EXPECT_EQ(p.t.dir.Read("MAR91NOT.QDF"), f.note);
    }
    EXPECT_EQ(p.Progress(), std::string(11, ' '));
  }
}

TEST(NotePass, ReadsTheFilesOfTheMonthInTheDateContextOnTheDataDrive) {
  NotePass p;
  test::TempDir other;
  p.t.dos.MapDrive('E', other.path());
  p.t.s.settings.DataDrive = 'E';
  p.t.s.dates.MonthName = "DEC";
  p.t.s.dates.YearText = "05";
  const NoteMonthFiles f = NoteMonthFiles(2, 0).Note(1, {1});
  f.WriteTo(p.t.dir, "DEC05");  // on drive C: not this month's
  f.WriteTo(other, kStem);      // on drive E but another month
  f.WriteTo(other, "DEC05");
  p.Run();
  EXPECT_EQ(other.Read("DEC05NOT.QDF"), f.NoteWithErased({{1, 1}}));
  EXPECT_EQ(other.Read("MAR91NOT.QDF"), f.note);
  EXPECT_EQ(p.t.dir.Read("DEC05NOT.QDF"), f.note);
}

// A run with its k-th file operation failing, for k = 1, 2, ... until a run
// makes fewer than k operations. Whatever fails, no byte outside the link
// fields changes, a link is either kept or erased, only a portion read that
// failed can cost a sound link, and a second run without faults finishes the
// repair.
TEST(NotePass, AFaultAtAnyFileOperationLeavesTheFilesWholeAndRepairable) {
  NoteMonthFiles f(5, 4);
  f.Note(1, {1, 5, 4}).Note(2, {}).Note(3, {-1, 2, 9, 3}).Note(4, {4}, 0).Entry(6, 1);
  const Bytes repaired = f.NoteWithErased({{1, 2}, {3, 1}, {3, 3}});
  for (dos::IoResult error : {dos::kAccessDenied, dos::kDiskReadError}) {
    int stops = 0;
    bool completed = false;
    for (int k = 1; k < 200 && !completed; ++k) {
      SCOPED_TRACE("fault at operation " + std::to_string(k) + ", error " + std::to_string(error));
      NotePass p;
      f.WriteTo(p.t.dir, kStem);
      p.t.dos.InjectFault(k, error);
      try {
        p.Run();
      } catch (const RunTimeStop& stop) {
        // Only the flush is checked: it comes after every erasure.
        EXPECT_EQ(stop.code, error);
        EXPECT_EQ(p.t.dir.Read("MAR91NOT.QDF"), repaired);
        ++stops;
      }
      completed = p.t.dos.FaultArmed();
      const Bytes after = p.t.dir.Read("MAR91NOT.QDF");
      ASSERT_EQ(after.size(), f.note.size());
      int sound_links_lost = 0;
      for (std::size_t i = 0; i < after.size(); ++i) {
        if (!NoteMonthFiles::IsLinkByte(i)) {
          ASSERT_EQ(after[i], f.note[i]) << "byte " << i;
        } else if (i % 2 == 0) {
          const std::int16_t was = GetInt16(f.note, i), now = GetInt16(after, i);
          EXPECT_TRUE(now == was || now == 0) << "byte " << i;
          if (now == 0 && GetInt16(repaired, i) != 0) ++sound_links_lost;
        }
      }
      EXPECT_LE(sound_links_lost, 1);
      EXPECT_EQ(p.t.dir.Read("MAR91NOT.QDI"), f.index);
      EXPECT_EQ(p.t.dir.Read("MAR91NTE.QDF"), f.portion);
      if (completed) {
        EXPECT_EQ(after, repaired);
      }

      p.t.dos.InjectFault(0, dos::kOk);
      if (sound_links_lost == 0) {
        p.Run();
        EXPECT_EQ(p.t.dir.Read("MAR91NOT.QDF"), repaired);
      }
    }
    EXPECT_TRUE(completed);
    EXPECT_EQ(stops, 1);  // the note file was written, so it was flushed once
  }
}

// One note with one broken link makes these file operations: 1 to 3 open the
// files, 4 reads the index, 5 the note, 6 the portion, 7 and 8 are the
// erasure's read and write, 9 the flush, 10 to 12 close the files.
TEST(NotePass, AnErasureWhoseOwnReadFailsWritesNothing) {
  const NoteMonthFiles f = NoteMonthFiles(2, 1).Note(1, {2});
  struct {
    int k;
    Bytes note;
  } const cases[] = {{7, f.note}, {8, f.note}, {10, f.NoteWithErased({{1, 1}})}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    NotePass p;
    f.WriteTo(p.t.dir, kStem);
    p.t.dos.InjectFault(c.k, dos::kAccessDenied);
    p.Run();  // a failed erasure is not reported
    EXPECT_FALSE(p.t.dos.FaultArmed());
    EXPECT_EQ(p.t.dir.Read("MAR91NOT.QDF"), c.note);
  }
}

TEST(NotePass, ANoteFileThatWasNotWrittenIsNotFlushed) {
  NoteMonthFiles f(3, 4);
  f.Note(1, {1, 4}).Note(2, {2, 3});
  bool completed = false;
  for (int k = 1; k < 100 && !completed; ++k) {
    NotePass p;
    f.WriteTo(p.t.dir, kStem);
    p.t.dos.InjectFault(k, dos::kAccessDenied);
    EXPECT_NO_THROW(p.Run()) << k;
    completed = p.t.dos.FaultArmed();
  }
  EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace korvex
