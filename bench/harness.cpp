#include "harness.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/run_time_stop.h"
#include "common/session_state.h"
#include "console/ansi_renderer.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "dos/dos.h"
#include "heap.h"
#include "shell/program.h"
#include "support/settings_file.h"

namespace korvex::bench {

namespace {

using Clock = std::chrono::steady_clock;

// The terminal: every frame the console shows goes through the real ANSI
// writer, and only the number of bytes is kept.
class CountingDisplay : public console::Display {
 public:
  // Frames of up to 65536 bytes need no allocation here. The display is built before MarkHeap, so
  // this buffer does not count towards the heap peak.
  CountingDisplay() { out_.reserve(1 << 16); }
  void Show(const console::Screen& screen, int bells) override {
    out_.clear();
    renderer_.Render(screen, bells, out_);
    bytes += out_.size();
    ++frames;
  }
  void Leave(const console::Screen& screen) {
    out_.clear();
    renderer_.Leave(screen, out_);
    bytes += out_.size();
  }
  std::size_t bytes = 0;
  int frames = 0;

 private:
  console::AnsiRenderer renderer_;
  std::string out_;
};

// A case with its pristine data, the directory the runs work in (the same
// for every run, so that the bare loop's paths are the program's), and the
// trace of one run.
struct CaseData {
  JobCase job;
  std::unique_ptr<test::TempDir> pristine, work;
  Trace trace;
  bool traced = false;
};

// A static inside the function, because initializers in other source files add cases and their
// order across files is not fixed: the list is constructed at its first use.
std::vector<JobCase>& Cases() {
  static std::vector<JobCase> cases;
  return cases;
}

// Both benchmarks of a case call this, and the library may call each several times; the files are
// built only once.
void Prepare(CaseData& c) {
  if (c.pristine) return;
  c.pristine = std::make_unique<test::TempDir>();
  c.work = std::make_unique<test::TempDir>();
  c.job.build(*c.pristine);
  if (!c.pristine->Exists(kSettingsFileName)) test::SettingsFile{}.WriteTo(*c.pristine);
}

// Puts the work directory back to the pristine files.
void Restore(const CaseData& c) {
  namespace fs = std::filesystem;
  // The directory has to be emptied first: copy_file without options throws when the target
  // exists, and files that the last run created would otherwise remain.
  for (const auto& e : fs::directory_iterator(c.work->path())) fs::remove_all(e.path());
  for (const auto& e : fs::directory_iterator(c.pristine->path()))
    fs::copy_file(e.path(), fs::path(c.work->path()) / e.path().filename());
}

RunFigures RunOnce(const JobCase& job, const std::string& dir) {
  RunFigures f;
  CountingDisplay display;
  const SystemCalls before = Calls();
  MarkHeap();
  const auto start = Clock::now();
  {
    // The block ends before the clock is read, so whatever the destructors of the session, the
    // console and the DOS layer do still counts in the time and the calls.
    dos::Dos dos(dir);
    console::ScriptedKeyboard keys;
    keys.Type(job.keys);
    console::Console con(keys, &display);
    SessionState s(dos, con);
    s.locks.UserInitials = "BENCH";
    // The program may end by returning, which leaves the exit code 0, or by either exception,
    // which carries its code.
    try {
      ProgramEntry(s, job.mode);
    } catch (const RunTimeStop& stop) {
      f.exit_code = stop.code;
    } catch (const ProgramEnd& end) {
      f.exit_code = end.exit_code;
    }
    // As at the end of a real run: the last screen, then the terminal
    // handed back.
    con.Flush();
    display.Leave(con.screen());
  }
  f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  f.calls = Calls() - before;
  f.heap_peak = HeapPeakSinceMark();
  f.terminal_bytes = display.bytes;
  f.frames = display.frames;
  return f;
}

void SetCallCounters(benchmark::State& state, const SystemCalls& calls) {
  state.counters["reads"] = static_cast<double>(calls.pread);
  state.counters["writes"] = static_cast<double>(calls.pwrite);
  state.counters["syscalls"] = static_cast<double>(calls.Total());
  state.counters["sizes"] = static_cast<double>(calls.fstat);
  state.counters["fsyncs"] = static_cast<double>(calls.fsync);
}

void MeasureProgram(benchmark::State& state, CaseData& c) {
  Prepare(c);
  RunFigures last;
  double bytes = 0, frames = 0;
  std::size_t heap = 0;
  for (auto _ : state) {
    Restore(c);
    last = RunOnce(c.job, c.work->path());
    state.SetIterationTime(last.seconds);
    bytes += static_cast<double>(last.terminal_bytes);
    frames += last.frames;
    heap = std::max(heap, last.heap_peak);
  }
  const auto n = static_cast<double>(state.iterations());
  // The call counts and the exit code are those of the last run, the bytes and frames are means
  // over the iterations, and the heap is the highest peak of them.
  SetCallCounters(state, last.calls);
  state.counters["term_bytes"] = bytes / n;
  state.counters["frames"] = frames / n;
  state.counters["heap_peak"] = static_cast<double>(heap);
  state.counters["exit"] = last.exit_code;
}

void MeasureBare(benchmark::State& state, CaseData& c) {
  Prepare(c);
  if (!c.traced) {
    c.trace.calls.reserve(1 << 20);
    Restore(c);
    StartTrace(&c.trace);
    RunOnce(c.job, c.work->path());
    StartTrace(nullptr);
    c.traced = true;
  }
  for (auto _ : state) {
    Restore(c);
    const auto start = Clock::now();
    const long different = Replay(c.trace);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    // A bare loop whose calls fail where the program's succeeded (or the
    // other way round) does not do the program's work: no figure for it.
    if (different >= 0) {
      state.SkipWithError(("the bare loop's call " + std::to_string(different + 1) + " of " +
                           std::to_string(c.trace.calls.size()) + " did not end as the program's did")
                              .c_str());
      break;
    }
  }
  SetCallCounters(state, CallsOf(c.trace));
}

}  // namespace

bool AddJobCase(JobCase c) {
  Cases().push_back(std::move(c));
  return true;
}

void RegisterCases() {
  // The lambdas keep plain pointers that are used after this function has returned, so the data is
  // static, and each CaseData is allocated by itself so that its address survives growth of the
  // vector.
  static std::vector<std::unique_ptr<CaseData>> data;
  for (const JobCase& job : Cases()) {
    data.push_back(std::make_unique<CaseData>());
    CaseData* c = data.back().get();
    c->job = job;
    benchmark::RegisterBenchmark(job.name.c_str(), [c](benchmark::State& s) { MeasureProgram(s, *c); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((job.name + "/bare").c_str(), [c](benchmark::State& s) { MeasureBare(s, *c); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace korvex::bench
