// SIGINT, SIGTERM and SIGHUP at every file operation of a job's run: each
// run is a child process on a pseudo-terminal in raw mode, and the signal is
// raised just before its k-th file operation, for every k of a run on a
// fixture. After each: the terminal has its settings back, the exit is 255
// for SIGINT (Ctrl+Break, which takes effect at the next console read or
// write) and the signal's own for the others, no file was created or removed,
// and every record of every data file holds its old bytes or those a write of
// the run gave it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/run_time_stop.h"
#include "notes/note_files.h"
#include "reliability/pty_run.h"
#include "schedule/entry_database.h"
#include "shell/program.h"
#include "shell/terminal_run.h"
#include "support/client_list.h"
#include "support/dir_snapshot.h"
#include "support/entry_database_builder.h"
#include "support/note_month_files.h"
#include "support/record_states.h"
#include "support/repair_models.h"
#include "support/settings_file.h"

namespace korvex::test {
namespace {

std::int16_t Link(int record) { return static_cast<std::int16_t>(record + 1); }

// Entry 1 has a primary link that is not returned and two remark links past
// the remark file (three erasures of one record); entries 2 and 3 are a
// reminder and its primary event; entry 4 links past the file.
EntryDatabaseBuilder Damaged() {
  EntryDatabaseBuilder b(5);
  b.Primary(1, Link(3)).Remark(1, 1, 3).Remark(1, 2, 1).Remark(1, 3, 7);
  b.Reminder(2, 1, Link(3)).Primary(3, Link(2));
  b.Primary(4, 200).Remark(4, 3, 9);
  return b.InUse(1).InUse(2).InUse(3).InUse(4).RemarkRecords(2);
}

// Notes 1 to 3 in use; note 1 has three broken links among good ones.
NoteMonthFiles DamagedMonth() {
  NoteMonthFiles m(4, 3);
  m.Note(1, {1, 4, 3, -2, 9}).Note(2, {2, 2}).Note(3, {0, 0, 3, 5});
  return m;
}

// Whether the files the job replaces whole are as they may be after an
// interrupted run: an empty text when they are, otherwise what is wrong.
using WholeFilesCheck = std::function<std::string(const TempDir& dir, const Snapshot& before, const Snapshot& after,
                                                  const Snapshot& finished)>;

struct JobCase {
  const char* name;
  char mode;
  const char* keys;
  std::function<void(const TempDir&)> write;
  std::vector<DataFile> files;  // changed a record at a time
  // Groups of files that one pass repairs, in the order of the passes. A
  // pass writes only directly to the screen, so Ctrl+Break lets it end.
  std::vector<std::vector<std::string>> passes;
  // Files replaced whole, and files that may be left that were not there.
  std::vector<std::string> whole = {}, may_appear = {};
  WholeFilesCheck check = nullptr;
};

// Clients whose names tie, begin one another and begin with a digit.
ClientList Clients() {
  return ClientList()
      .Add("C001", "Carter")
      .Add("S001", "smith, john")
      .Add("A002", "Adams")
      .Add("X", "1st Bank")
      .Add("S002", "SMITH, JANE")
      .Add("AB1", "Abbey")
      .Add("B003", "Baker");
}

std::vector<JobCase> Jobs() {
  return {
      {"S",
       'S',
       "yy",
       [](const TempDir& d) {
         Damaged().WriteTo(d, EntryDb::Log);
         Damaged().WriteTo(d, EntryDb::Schedule);
       },
       {EntryFileRecords("M--WORK.QDF"), EntryFileRecords("M--JOURN.QDF")},
       {{"M--WORK.QDF"}, {"M--JOURN.QDF"}}},
      {"N",
       'N',
       "yy\r",
       [](const TempDir& d) { DamagedMonth().WriteTo(d, "MAR91"); },
       {NoteFileRecords("MAR91NOT.QDF")},
       {{"MAR91NOT.QDF"}}},
      {"C",
       'C',
       "",
       [](const TempDir& d) {
         const ClientList list = Clients();
         d.Write(kClientFile, list.File());
         d.Write(kClientIndexFile, list.Index());
       },
       {},
       {},
       {std::string(kClientFile), std::string(kClientIndexFile)},
       {std::string(kTempFile)},
       ClientFilesWhole},
  };
}

// One run of the job in a child on a pseudo-terminal, with sig raised at
// file operation k (no signal for k = 0). The child reports "armed" when the
// run made fewer than k file operations.
PtyOutcome RunJob(const JobCase& job, const TempDir& dir, int k, int sig) {
  return RunOnPty(
      [&](int report) {
        dos::Dos dos(dir.path());
        dos.SetToday(dos::Date{1991, 3, 15});
        if (k > 0) dos.SignalAt(k, sig);
        const int code = RunOnTerminal(dos, "AB", [&](SessionState& s) { ProgramEntry(s, job.mode); });
        const char* said = dos.SignalArmed() ? "armed" : "met";
        if (write(report, said, std::strlen(said)) < 0) return 99;
        return code;
      },
      job.keys);
}

// The data directory of a job: the settings file and the fixture.
struct Data {
  TempDir dir;
  explicit Data(const JobCase& job) {
    SettingsFile{}.WriteTo(dir);
    job.write(dir);
  }
};

// What an uninterrupted run leaves.
Snapshot Finished(const JobCase& job) {
  Data d(job);
  const PtyOutcome o = RunJob(job, d.dir, 0, 0);
  EXPECT_TRUE(o.exited) << job.name;
  EXPECT_EQ(o.exit_code, 0) << job.name;
  EXPECT_EQ(o.stty_after, o.stty_before) << job.name;
  return SnapshotOf(d.dir);
}

class Signals : public ::testing::TestWithParam<std::tuple<char, int>> {};

TEST_P(Signals, AtEveryFileOperationOfTheJob) {
  int signals = 0;
  const int sig = std::get<1>(GetParam());
  for (const JobCase& job : Jobs()) {
    if (job.mode != std::get<0>(GetParam())) continue;
    Snapshot before;
    {
      Data d(job);
      before = SnapshotOf(d.dir);
    }
    const Snapshot finished = Finished(job);
    for (const auto& file : job.files)
      ASSERT_NE(*FileIn(finished, file.name), *FileIn(before, file.name)) << "the fixture must need repair";
    for (const auto& name : job.whole) ASSERT_NE(*FileIn(finished, name), *FileIn(before, name)) << name;
    for (int k = 1;; ++k) {
      SCOPED_TRACE(std::string(job.name) + " signal " + std::to_string(sig) + " at operation " + std::to_string(k));
      ASSERT_LT(k, 500) << "the run never ends";
      Data d(job);
      const PtyOutcome o = RunJob(job, d.dir, k, sig);
      const Snapshot after = SnapshotOf(d.dir);
      ASSERT_FALSE(o.timed_out) << o.output;
      EXPECT_EQ(o.stty_after, o.stty_before);
      if (o.report == "armed") {
        // The run ended before its k-th operation: it is the whole run.
        EXPECT_TRUE(o.exited && o.exit_code == 0);
        EXPECT_EQ(after, finished);
        break;
      }
      ++signals;
      // A signal that ends the process leaves no report.
      ASSERT_TRUE(o.report == "met" || (o.report.empty() && o.signal == sig))
          << "exit " << o.exit_code << " signal " << o.signal << " report " << o.report;
      if (sig == SIGINT) {
        EXPECT_TRUE(o.exited);
        EXPECT_EQ(o.exit_code, 255);
      } else {
        EXPECT_FALSE(o.exited);
        EXPECT_EQ(o.signal, sig);
      }
      // Nothing is created or removed; files that are no data file keep
      // their bytes; each record is old or the outcome of a write.
      std::vector<std::string> names = NamesOf(after);
      std::erase_if(names, [&](const std::string& n) {
        return FileIn(before, n) == nullptr &&
               std::find(job.may_appear.begin(), job.may_appear.end(), n) != job.may_appear.end();
      });
      ASSERT_EQ(names, NamesOf(before));
      if (job.check) {
        EXPECT_EQ(job.check(d.dir, before, after, finished), "");
      }
      for (const auto& [name, bytes] : before) {
        if (std::find(job.whole.begin(), job.whole.end(), name) != job.whole.end()) continue;
        const DataFile* data = FindDataFile(job.files, name);
        if (data == nullptr) {
          EXPECT_EQ(*FileIn(after, name), bytes) << name;
          continue;
        }
        EXPECT_TRUE(RecordsOldOrNew(*data, bytes, *FileIn(after, name), *FileIn(finished, name))) << name;
      }
      // Ctrl+Break waits for the next console read or write: a pass it
      // falls into runs to its end, and the passes after it do not start.
      if (sig == SIGINT) {
        EXPECT_EQ(PassesWholeInOrder(job.passes, before, after, finished), "");
      }
    }
  }
  std::printf("%d signals\n", signals);
}

INSTANTIATE_TEST_SUITE_P(Jobs, Signals,
                         ::testing::Combine(::testing::Values('S', 'N', 'C'),
                                            ::testing::Values(SIGINT, SIGTERM, SIGHUP)),
                         [](const auto& p) {
                           const int sig = std::get<1>(p.param);
                           return std::string(1, std::get<0>(p.param)) + (sig == SIGINT    ? "_SIGINT"
                                                                          : sig == SIGTERM ? "_SIGTERM"
                                                                                           : "_SIGHUP");
                         });

}  // namespace
}  // namespace korvex::test
