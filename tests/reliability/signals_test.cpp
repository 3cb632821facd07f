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
#include "support/interrupted_run.h"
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

struct JobCase {
  const char* name;
  char mode;
  const char* keys;
  std::function<void(const TempDir&)> write;
};

std::vector<JobCase> Jobs() {
  return {
      {"S", 'S', "yy",
       [](const TempDir& d) {
         Damaged().WriteTo(d, EntryDb::Log);
         Damaged().WriteTo(d, EntryDb::Schedule);
       }},
      {"N", 'N', "yy\r", [](const TempDir& d) { DamagedMonth().WriteTo(d, "MAR91"); }},
      {"C", 'C', "",
       [](const TempDir& d) {
         const ClientList list = TiedClientList();
         d.Write(kClientFile, list.File());
         d.Write(kClientIndexFile, list.Index());
       }},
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
    const JobFiles files = FilesOfJob(job.mode);
    for (const auto& file : files.records)
      ASSERT_NE(*FileIn(finished, file.name), *FileIn(before, file.name)) << "the fixture must need repair";
    for (const auto& name : files.whole) ASSERT_NE(*FileIn(finished, name), *FileIn(before, name)) << name;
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
      EXPECT_EQ(InterruptedRunProblems(files, d.dir, sig, before, after, finished), "");
    }
  }
  std::printf("%d signals\n", signals);
}

INSTANTIATE_TEST_SUITE_P(Jobs, Signals, JobsAndSignals(), JobAndSignalName);

}  // namespace
}  // namespace korvex::test
