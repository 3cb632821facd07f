// SIGINT, SIGTERM and SIGHUP at random moments of runs on the largest
// databases, in a real terminal (tmux at 80x25). After each: the terminal's
// settings are those from before the run, the shell reports 255 after SIGINT
// and 128 + N after signal N, no file was created or removed, and every
// record holds its old bytes or those a write of the run gave it; after
// SIGINT, which takes effect at the next console read or write, a pass it
// falls into has run to its end.
//
// Each case makes two runs; KORVEX_SIGNAL_RUNS=N makes N, and
// KORVEX_SIGNAL_SEED fixes the moments (each case prints its seed).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_run.h"
#include "shell/program.h"
#include "support/client_list.h"
#include "support/dir_snapshot.h"
#include "support/entry_database_builder.h"
#include "support/interrupted_run.h"
#include "support/note_month_files.h"
#include "support/record_states.h"
#include "support/settings_file.h"

namespace korvex::test {
namespace {

struct Job {
  const char* name;
  char mode;
  std::vector<std::string> keys;  // as tmux names them
  std::function<void(const TempDir&)> write;
};

// 3999 clients in an order far from that of their names.
ClientList ManyClients() {
  ClientList list;
  for (int k = 0; k < 3999; ++k) {
    const int n = (k * 7919) % 3999;
    list.Add("C" + std::to_string(k), std::string(1, static_cast<char>('A' + n % 26)) + "ROWN " + std::to_string(n));
  }
  return list;
}

const Job& JobOf(char mode) {
  static const Job s{"S", 'S', {"y", "y"}, [](const TempDir& d) {
                       static const EntryDatabaseBuilder b = LargestEntryDatabase();
                       b.WriteTo(d, EntryDb::Log);
                       b.WriteTo(d, EntryDb::Schedule);
                     }};
  static const Job n{"N", 'N', {"y", "y", "'MAR 91' Enter"}, [](const TempDir& d) {
                       static const NoteMonthFiles m = NoteMonthFiles::FullMonth();
                       m.WriteTo(d, "MAR91");
                     }};
  static const Job c{"C", 'C', {}, [](const TempDir& d) {
                       static const ClientList list = ManyClients();
                       d.Write(kClientFile, list.File());
                       d.Write(kClientIndexFile, list.Index());
                     }};
  return mode == 'S' ? s : mode == 'N' ? n : c;
}

// A data directory of the job, with a settings file.
struct Data {
  TempDir dir;
  explicit Data(const Job& job) {
    SettingsFile{}.WriteTo(dir);
    job.write(dir);
  }
};

// What an uninterrupted run leaves, and how long it takes in the terminal
// from the moment the program catches sig (its start-up is not measured).
struct Finished {
  Snapshot files;
  int ms = 0;
};

Finished Uninterrupted(const Job& job, int sig) {
  Finished f;
  Data d(job);
  TmuxRun run(d.dir.path(), {.args = std::string(1, job.mode)});
  EXPECT_TRUE(run.WaitCatches(sig));
  if (!job.keys.empty()) {
    EXPECT_TRUE(run.WaitFor("Do you wish"));
  }
  for (const std::string& key : job.keys) run.Keys(key);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run.WaitExit(60000), 0);
  f.ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
  f.files = SnapshotOf(d.dir);
  return f;
}

int Runs() {
  const char* n = std::getenv("KORVEX_SIGNAL_RUNS");
  return n != nullptr && std::atoi(n) > 0 ? std::atoi(n) : 2;
}

unsigned Seed() {
  const char* n = std::getenv("KORVEX_SIGNAL_SEED");
  return n != nullptr ? static_cast<unsigned>(std::strtoul(n, nullptr, 10)) : std::random_device{}();
}

class SignalsEndToEnd : public ::testing::TestWithParam<std::tuple<char, int>> {};

TEST_P(SignalsEndToEnd, AtRandomMomentsOfALargeRun) {
  const Job& job = JobOf(std::get<0>(GetParam()));
  const int sig = std::get<1>(GetParam());
  const unsigned seed = Seed();
  std::printf("KORVEX_SIGNAL_SEED=%u\n", seed);
  std::mt19937 random(seed);
  const Finished done = Uninterrupted(job, sig);
  std::uniform_int_distribution<int> moment(0, std::max(1, done.ms));
  for (int i = 0; i < Runs(); ++i) {
    const int at = moment(random);
    SCOPED_TRACE(std::string(job.name) + " signal " + std::to_string(sig) + " " + std::to_string(at) + " ms in");
    Data d(job);
    const Snapshot before = SnapshotOf(d.dir);
    TmuxRun run(d.dir.path(), {.args = std::string(1, job.mode)});
    // The moments are those of the program, which handles the signal only
    // once it has installed its handlers.
    ASSERT_TRUE(run.WaitCatches(sig));
    if (!job.keys.empty()) {
      ASSERT_TRUE(run.WaitFor("Do you wish"));
    }
    for (const std::string& key : job.keys) run.Keys(key);
    std::this_thread::sleep_for(std::chrono::milliseconds(at));
    run.Signal(sig);
    const int rc = run.WaitExit(60000);
    std::printf("%s: signal %d %d ms into a run of %d ms: exit %d\n", job.name, sig, at, done.ms, rc);
    EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
    const Snapshot after = SnapshotOf(d.dir);
    if (rc == 0) {
      // The run had ended before the signal came.
      EXPECT_EQ(after, done.files);
      continue;
    }
    EXPECT_EQ(rc, sig == SIGINT ? 255 : 128 + sig);
    EXPECT_EQ(InterruptedRunProblems(FilesOfJob(job.mode), d.dir, sig, before, after, done.files), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, SignalsEndToEnd, JobsAndSignals(), JobAndSignalName);

}  // namespace
}  // namespace korvex::test
