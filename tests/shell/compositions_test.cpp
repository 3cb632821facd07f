// The record of changes in each of its compositions, on one fixture of each
// mode: nothing kept (as a default run), a report, a dry run, a dry run with
// a report, an undo file, an undo file with a report. Each layer adds only
// its own part: the real runs leave the files the plain run leaves, the dry
// runs leave every file as it was, every run ends with the plain run's exit
// code, every record lists the same changes, the reports differ only in
// saying whether the run was dry, and each undo file puts every file back.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/change_runs.h"
#include "support/client_list.h"
#include "support/note_fixtures.h"
#include "support/schedule_fixtures.h"
#include "support/settings_file.h"

namespace korvex {
namespace {

using test::Files;
using test::FilesIn;

struct Composition {
  const char* name;
  bool recorded = true;  // false: no record of changes at all
  bool report = false;
  bool dry_run = false;
  bool undo = false;
};

const Composition kCompositions[] = {
    {.name = "plain", .recorded = false}, {.name = "report", .report = true},
    {.name = "dry run", .dry_run = true}, {.name = "dry run + report", .report = true, .dry_run = true},
    {.name = "undo", .undo = true},       {.name = "undo + report", .report = true, .undo = true},
};

struct ModeFixture {
  const char* what;
  test::RunSetup run;
  std::function<void(const test::TempDir&)> fill;
};

const ModeFixture kFixtures[] = {
    {"S: a damaged Log",
     {.mode = 'S'},
     [](const test::TempDir& dir) {
       test::SettingsFile{.multi_user = 1}.WriteTo(dir);
       test::FixtureCases()[1].before.WriteTo(dir, test::EntryDb::Log);
       test::GoodDatabase().WriteTo(dir, test::EntryDb::Schedule);
     }},
    {"N: a damaged month",
     {.mode = 'N', .keys = "YY\r"},
     [](const test::TempDir& dir) {
       test::SettingsFile{.multi_user = 1}.WriteTo(dir);
       test::NoteMonthFiles(3, 4).Note(1, {1, 9}).Note(2, {4, 3, 2, 1, -7}).WriteTo(dir, "MAR91");
     }},
    {"C: three clients out of order",
     {.mode = 'C', .keys = ""},
     [](const test::TempDir& dir) {
       const test::ClientList list = test::ClientList().Add("C001", "Carter").Add("A002", "Adams").Add("B003", "Baker");
       test::SettingsFile{.multi_user = 1}.WriteTo(dir);
       dir.Write(test::kClientFile, list.File());
       dir.Write(test::kClientIndexFile, list.Index());
     }},
};

// Each change as one line: the file, what changed, where, and the bytes.
std::vector<std::string> Listed(const test::ChangeRun& run) {
  std::vector<std::string> out;
  for (const changes::FileChanges::Change& c : run.changes) {
    std::string line = run.files[static_cast<std::size_t>(c.file)].name + " " +
                       std::to_string(static_cast<int>(c.what)) + " " + std::to_string(c.record) + " " +
                       changes::FileChanges::FieldName(c) + " at " + std::to_string(c.at) +
                       (c.removed ? " removed" : "");
    for (const std::uint8_t b : c.old_bytes) line += " " + std::to_string(b);
    line += " ->";
    for (const std::uint8_t b : c.new_bytes) line += " " + std::to_string(b);
    if (c.what == changes::FileChanges::What::kRenamed) line += " " + run.files[static_cast<std::size_t>(c.to)].name;
    out.push_back(std::move(line));
  }
  return out;
}

// The report without what differs between these runs by design: whether
// the run was dry, and the directory it ran in.
std::string Compared(const std::string& report, const test::TempDir& dir) {
  std::string out = std::regex_replace(report, std::regex("\"dry_run\": ?(true|false)"), "\"dry_run\": _");
  for (std::size_t at = out.find(dir.path()); at != std::string::npos; at = out.find(dir.path(), at))
    out.replace(at, dir.path().size(), "DIR");
  return out;
}

TEST(Compositions, EachLayerOfTheRecordOfChangesAddsOnlyItsOwnPart) {
  for (const ModeFixture& f : kFixtures) {
    SCOPED_TRACE(f.what);
    Files before, plain_files;
    int plain_code = -1;
    std::vector<std::string> changes;
    std::string report;
    for (const Composition& c : kCompositions) {
      SCOPED_TRACE(c.name);
      test::TempDir dir, keep;
      f.fill(dir);
      if (!c.recorded) before = FilesIn(dir);
      ASSERT_EQ(FilesIn(dir), before);
      test::RunSetup setup = f.run;
      setup.recorded = c.recorded;
      setup.report = c.report;
      setup.dry_run = c.dry_run;
      if (c.undo) setup.undo_file = keep.File("run.undo");
      const test::ChangeRun run = test::RunRecorded(dir, setup);
      if (!c.recorded) {
        plain_code = run.code;
        plain_files = FilesIn(dir);
        ASSERT_NE(plain_files, before) << "the fixture has nothing to repair";
        continue;
      }
      EXPECT_EQ(run.code, plain_code);
      EXPECT_EQ(FilesIn(dir), c.dry_run ? before : plain_files);
      if (changes.empty()) changes = Listed(run);
      EXPECT_FALSE(changes.empty());
      EXPECT_EQ(Listed(run), changes);
      if (c.report) {
        if (report.empty()) report = Compared(run.report, dir);
        EXPECT_EQ(Compared(run.report, dir), report);
      }
      if (c.undo) {
        std::string said;
        EXPECT_EQ(test::UndoAsTheProgramDoes(setup.undo_file, false, said), 0) << said;
        EXPECT_EQ(FilesIn(dir), before) << said;
      }
    }
  }
}

}  // namespace
}  // namespace korvex
