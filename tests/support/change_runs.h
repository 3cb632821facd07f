// Whole runs of the program (settings, lock, job) in a directory with a
// record of changes attached, as korvex runs them with --dry-run, --report
// or --undo-file: the report the run writes and the record itself. And the
// checks that tie a record to the disk: every file byte by byte, and the
// changes of a record applied to the files as they were.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "changes/file_changes.h"
#include "common/session_state.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "dos/dos.h"
#include "shell/change_report.h"
#include "shell/program.h"
#include "shell/terminal_run.h"
#include "shell/undo_run.h"
#include "support/cued_keyboard.h"
#include "support/json.h"
#include "support/temp_dir.h"

namespace korvex::test {

using Files = std::map<std::string, Bytes>;

// Every file of dir, by name.
inline Files FilesIn(const TempDir& dir) {
  Files files;
  for (const std::string& name : dir.Names()) files[name] = dir.Read(name);
  return files;
}

struct ChangeRun {
  int code = 0;
  RunEnd end;
  std::string report;  // the JSON document
  Json json;
  std::vector<changes::FileChanges::Change> changes;
  std::vector<changes::FileChanges::File> files;
  bool fault_armed = false;  // an injected fault was never met
};

struct RunSetup {
  char mode = 'S';
  std::string keys = "YY";
  int keys_at_ms = 1;  // after the lock is taken, which reads any key typed before
  bool dry_run = false;
  std::string undo_file;  // empty: none
  dos::Date today{1991, 3, 5};
  // Runs on the Dos just before the run starts: a fault to inject, a crash.
  std::function<void(dos::Dos&)> before;
  // Types the keys instead of keys, when given.
  std::function<void(console::ScriptedKeyboard&)> type;
  // Keys cued by the status line instead, when given.
  CuedKeyboard* cued = nullptr;
  // False: the run keeps no record of changes, as a default run.
  bool recorded = true;
  // False: the record is kept without a report, so the jobs give no reasons.
  bool report = true;
};

inline ChangeRun RunRecorded(const TempDir& dir, const RunSetup& setup) {
  dos::Dos dos(dir.path());
  dos.SetToday(setup.today);
  changes::FileChanges changes(dos, {.dry_run = setup.dry_run, .undo_path = setup.undo_file, .explain = setup.report});
  if (changes.StartUndoFile() != dos::kOk) throw std::runtime_error("the undo file cannot be created");
  if (setup.recorded) changes.Attach();
  ChangeRun out;
  {
    console::ScriptedKeyboard keys;
    console::Console con(setup.cued != nullptr ? static_cast<console::Keyboard&>(*setup.cued) : keys);
    if (setup.cued != nullptr) setup.cued->Watch(con.screen());
    SessionState s(dos, con);
    s.locks.UserInitials = "TEST";
    if (setup.type)
      setup.type(keys);
    else
      keys.Type(setup.keys, setup.keys_at_ms);
    if (setup.before) setup.before(dos);
    out.code = RunToItsEnd(
        s, [&](SessionState& run) { ProgramEntry(run, setup.mode); }, out.end);
  }
  changes.Finish(out.code);
  out.fault_armed = dos.FaultArmed();
  out.report = ChangeReport(changes, out.end);
  out.json = ParseJson(out.report);
  out.changes = changes.Changes();
  out.files = changes.Files();
  return out;
}

// The data directory that the run of an undo file worked in, as a user gives
// it to the undo with --directory; empty when the file cannot be read.
inline std::string RunDirectoryOf(const std::string& undo) {
  dos::Dos reader;
  dos::UndoFileContents c;
  dos::ReadUndoFile(reader, undo, c);
  return c.head.data_directory;
}

// Runs --undo=FILE as the program does, in single-user mode, in the data
// directory of its run: its exit code, and what it said on the error output.
inline int UndoAsTheProgramDoes(const std::string& file, bool force, std::string& said) {
  const std::string dir = RunDirectoryOf(file);
  dos::Dos dos(dir.empty() ? "." : dir);
  ::testing::internal::CaptureStderr();
  const int code = RunUndo(dos, "TEST", file, force);
  said = ::testing::internal::GetCapturedStderr();
  return code;
}

inline std::string LeafOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The files as they were with the field and record changes of run applied:
// what the disk must hold after the run when the record is exact.
inline Files Applied(Files before, const ChangeRun& run) {
  for (const changes::FileChanges::Change& c : run.changes) {
    if (c.removed) continue;
    if (c.what != changes::FileChanges::What::kField && c.what != changes::FileChanges::What::kRecord)
      throw std::logic_error("only field and record changes can be applied");
    Bytes& b = before[LeafOf(run.files[static_cast<std::size_t>(c.file)].path)];
    if (b.size() < c.at + c.new_bytes.size()) b.resize(c.at + c.new_bytes.size());
    std::copy(c.new_bytes.begin(), c.new_bytes.end(), b.begin() + c.at);
  }
  return before;
}

// True when each change's old bytes are what the file held before the run.
inline ::testing::AssertionResult OldBytesAsTheyWere(const Files& before, const ChangeRun& run) {
  for (const changes::FileChanges::Change& c : run.changes) {
    if (c.removed || c.what != changes::FileChanges::What::kField) continue;
    const Bytes& b = before.at(LeafOf(run.files[static_cast<std::size_t>(c.file)].path));
    if (!std::equal(c.old_bytes.begin(), c.old_bytes.end(), b.begin() + c.at))
      return ::testing::AssertionFailure()
             << "the old bytes of record " << c.record << " " << changes::FileChanges::FieldName(c) << " differ";
    if (c.old_bytes == c.new_bytes) return ::testing::AssertionFailure() << "a change that changes nothing";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace korvex::test
