// `make bench`: every registered case, then a summary that sets each
// program run beside its bare loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// Prints the library's usual output while the runs come in and keeps one run per case name;
// Finalize then pairs each program run with its bare loop by name.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // With repetitions the mean stands for the case; otherwise the run.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "mean") continue;
      std::string name = r.run_name.str();
      // The library adds this suffix for manual timing. Without the cut, the lookup of a name plus
      // "/bare" would find nothing: "N/full/bare/manual_time" has to become "N/full/bare".
      if (const auto cut = name.find("/manual_time"); cut != std::string::npos) name.erase(cut);
      // With repetitions the single runs are stored first and the mean, reported after them under
      // the same name, replaces them.
      runs_[name] = r;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    std::fprintf(out, "\n%-24s %10s %10s %6s %9s %9s %9s %10s %7s %10s\n", "case", "ms", "bare ms", "ratio", "reads",
                 "writes", "syscalls", "term bytes", "frames", "heap peak");
    for (const auto& [name, r] : runs_) {
      if (name.size() > 5 && name.ends_with("/bare")) continue;
      const auto bare = runs_.find(name + "/bare");
      const double ms = r.GetAdjustedRealTime();
      // When a filter left the bare loop out, its time and the ratio show as 0. Otherwise 12 ms
      // against 8 ms gives a ratio of 1.500.
      const double bare_ms = bare != runs_.end() ? bare->second.GetAdjustedRealTime() : 0;
      const auto counter = [&](const char* key) {
        const auto c = r.counters.find(key);
        return c != r.counters.end() ? static_cast<double>(c->second) : 0.0;
      };
      std::fprintf(out, "%-24s %10.2f %10.2f %6.3f %9.0f %9.0f %9.0f %10.0f %7.1f %10.0f\n", name.c_str(), ms, bare_ms,
                   bare_ms > 0 ? ms / bare_ms : 0.0, counter("reads"), counter("writes"), counter("syscalls"),
                   counter("term_bytes"), counter("frames"), counter("heap_peak"));
    }
  }

 private:
  std::map<std::string, Run> runs_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Has to come before the run, which sees only benchmarks registered by then.
  korvex::bench::RegisterCases();
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
