// What a run of a job that a signal interrupted may leave in its data
// directory, for the signal tests at every file operation and at random
// moments: the files each job changes, and one check of them all.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <tuple>
#include <vector>

#include "support/client_list.h"
#include "support/dir_snapshot.h"
#include "support/record_states.h"

namespace korvex::test {

struct JobFiles {
  std::vector<DataFile> records;                 // changed a record at a time
  std::vector<std::vector<std::string>> passes;  // of those, the files of each pass, in order
  std::vector<std::string> whole;                // replaced whole (mode C)
  std::vector<std::string> may_appear;           // may be left that were not there
  bool clients = false;                          // held to ClientFilesWhole
};

// The files of the job of mode; mode N's month is MAR 91.
inline JobFiles FilesOfJob(char mode) {
  if (mode == 'S')
    return {{EntryFileRecords("M--WORK.QDF"), EntryFileRecords("M--JOURN.QDF")}, {{"M--WORK.QDF"}, {"M--JOURN.QDF"}}};
  if (mode == 'N') return {{NoteFileRecords("MAR91NOT.QDF")}, {{"MAR91NOT.QDF"}}};
  return {{},
          {},
          {std::string(kClientFile), std::string(kClientIndexFile)},
          {std::string(kTempFile), std::string(kTempIndexFile)},
          true};
}

// What is wrong with dir after a run that signal sig interrupted, given what
// it held before and what an uninterrupted run leaves; empty when nothing.
// Nothing is created or removed (but the files that may appear); a file that
// is no data file keeps its bytes; every record is old or the outcome of a
// write; files replaced whole are as ClientFilesWhole says; and after
// SIGINT, which waits for the next console read or write, a pass it falls
// into runs to its end and the passes after it do not start.
inline std::string InterruptedRunProblems(const JobFiles& job, const TempDir& dir, int sig, const Snapshot& before,
                                          const Snapshot& after, const Snapshot& finished) {
  std::string problems;
  const auto listed = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  std::vector<std::string> names = NamesOf(after);
  std::erase_if(names, [&](const std::string& n) { return FileIn(before, n) == nullptr && listed(job.may_appear, n); });
  if (names != NamesOf(before)) return "files were created or removed";
  if (job.clients) problems += ClientFilesWhole(dir, before, after, finished);
  for (const auto& [name, bytes] : before) {
    if (listed(job.whole, name)) continue;
    const DataFile* data = FindDataFile(job.records, name);
    if (data == nullptr ? *FileIn(after, name) != bytes
                        : !RecordsOldOrNew(*data, bytes, *FileIn(after, name), *FileIn(finished, name)))
      problems += (problems.empty() ? "" : "; ") + name + " is not whole";
  }
  if (sig == SIGINT) problems += PassesWholeInOrder(job.passes, before, after, finished);
  return problems;
}

// Every job with every signal, as test parameters, and their names.
inline auto JobsAndSignals() {
  return ::testing::Combine(::testing::Values('S', 'N', 'C'), ::testing::Values(SIGINT, SIGTERM, SIGHUP));
}
inline std::string JobAndSignalName(const ::testing::TestParamInfo<std::tuple<char, int>>& p) {
  const int sig = std::get<1>(p.param);
  return std::string(1, std::get<0>(p.param)) + (sig == SIGINT ? "_SIGINT" : sig == SIGTERM ? "_SIGTERM" : "_SIGHUP");
}

}  // namespace korvex::test
