// Mode C with a record of changes: the dry run of each client list changes
// no file, not even the temporary one, and reports what the real run then
// does (the index written over and cut, or made beside and renamed into
// place, the temporary file made beside the client file and renamed over
// it, a replaced record); the undo file puts the client file, its index and
// the temporary files back as they were.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/undo_run.h"
#include "support/change_runs.h"
#include "support/child_process.h"
#include "support/client_list.h"
#include "support/cued_keyboard.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ClientList;
using test::CuedKeyboard;
using test::Files;
using test::FilesIn;
using test::Json;
using test::kClientFile;
using test::kClientIndexFile;
using test::kTempFile;
using test::RunRecorded;

ClientList CarterAdamsBaker() { return ClientList().Add("C001", "Carter").Add("A002", "Adams").Add("B003", "Baker"); }

struct Fixture {
  const char* what;
  std::function<void(const test::TempDir&)> fill;
  std::vector<std::string> changes;  // each change's file and kind, and a field's name
  int index_writes = 2;              // records written into the client index; 0: not listed
};

// The client list with its old index, in a folder with the settings file.
void Listed(const test::TempDir& dir, const ClientList& list) {
  test::SettingsFile{.multi_user = 1}.WriteTo(dir);
  dir.Write(kClientFile, list.File());
  dir.Write(kClientIndexFile, list.Index());
}

// The index is written over its record, not created anew: an index pass
// that finds the index of the file changes nothing in it, and the rewrite
// lists the entries it moves, here those of Carter, Adams and Baker. (These
// lists named the index "truncated" when the index pass created it anew.)
const std::vector<std::string> kRewrite = {"C:CLNT.$$$ created", "C:M--PRJCT.QDI field Entries[1]",
                                           "C:M--PRJCT.QDI field Entries[2]", "C:M--PRJCT.QDI field Entries[3]",
                                           "C:CLNT.$$$ renamed to C:M--PRJCT.QDF"};

const Fixture kFixtures[] = {
    {"three clients", [](const test::TempDir& d) { Listed(d, CarterAdamsBaker()); }, kRewrite},
    // Nothing moves: the index is written twice and changed in no entry.
    {"only the header",
     [](const test::TempDir& d) { Listed(d, ClientList()); },
     {"C:CLNT.$$$ created", "C:CLNT.$$$ renamed to C:M--PRJCT.QDF"},
     0},
    // Written beside and renamed into place, then written over by the rewrite.
    {"no index yet",
     [](const test::TempDir& d) {
       Listed(d, CarterAdamsBaker());
       fs::remove(d.File(kClientIndexFile));
     },
     {"C:CLNTIDX.$$$ created", "C:CLNTIDX.$$$ renamed to C:M--PRJCT.QDI", "C:CLNT.$$$ created",
      "C:M--PRJCT.QDI field Entries[1]", "C:M--PRJCT.QDI field Entries[2]", "C:M--PRJCT.QDI field Entries[3]",
      "C:CLNT.$$$ renamed to C:M--PRJCT.QDF"},
     1},
    // The entries of Baker, Adams and Carter and half a record behind them:
    // the index pass changes entries 1 and 3 and cuts the file behind its
    // record; the rewrite then gives entry 1 its third value, entry 3 its old
    // one back (no change left to list) and changes entry 2.
    {"a stale index a record and a half long",
     [](const test::TempDir& d) {
       Listed(d, CarterAdamsBaker());
       Bytes stale = CarterAdamsBaker().Index({2, 1, 0});
       stale.resize(kClientIndexSize * 3 / 2, 0x5A);
       d.Write(kClientIndexFile, stale);
     },
     {"C:M--PRJCT.QDI field Entries[1]", "C:M--PRJCT.QDI truncated", "C:CLNT.$$$ created",
      "C:M--PRJCT.QDI field Entries[2]", "C:CLNT.$$$ renamed to C:M--PRJCT.QDF"}},
    {"a temporary file left by an interrupted run: deleted and created, not truncated",
     [](const test::TempDir& d) {
       Listed(d, CarterAdamsBaker());
       d.Write("Clnt.$$$", Bytes(5 * kClientRecordSize, 1));
     },
     {"C:CLNT.$$$ deleted", "C:CLNT.$$$ created", "C:M--PRJCT.QDI field Entries[1]", "C:M--PRJCT.QDI field Entries[2]",
      "C:M--PRJCT.QDI field Entries[3]", "C:CLNT.$$$ renamed to C:M--PRJCT.QDF"}},
    {"a torn last record",
     [](const test::TempDir& d) {
       Listed(d, CarterAdamsBaker());
       Bytes file = CarterAdamsBaker().File();
       file.resize(file.size() + 500, 'Z');
       d.Write(kClientFile, file);
     },
     kRewrite},
    {"a client file that is a symbolic link",
     [](const test::TempDir& d) {
       Listed(d, CarterAdamsBaker());
       fs::create_directory(d.File("store"));
       fs::rename(d.File(kClientFile), d.File("store/clients.qdf"));
       fs::create_symlink("store/clients.qdf", d.File(kClientFile));
     },
     kRewrite},
    {"no client file: nothing is touched", [](const test::TempDir& d) { test::SettingsFile{}.WriteTo(d); }, {}},
};

// Every file below dir, by its path there.
Files Tree(const test::TempDir& dir) {
  Files files;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    const std::string rel = fs::relative(e.path(), dir.path()).string();
    if (e.is_symlink())
      files[rel + " -> " + fs::read_symlink(e.path()).string()] = {};
    else if (e.is_regular_file())
      files[rel] = dir.Read(rel);
  }
  return files;
}

std::vector<std::string> Kinds(const Json& report) {
  std::vector<std::string> out;
  for (const Json& c : report["changes"].items) {
    std::string line = c["file"].text + " " + c["change"].text;
    if (c["change"].text == "renamed") line += " to " + c["to"].text;
    if (c["change"].text == "field") line += " " + c["field"].text;
    out.push_back(line);
  }
  return out;
}

TEST(ClientChanges, ADryRunChangesNoFileAndReportsExactlyWhatTheRealRunThenDoes) {
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.what);
    test::TempDir dir;
    f.fill(dir);
    dir.Write("TX.LOK", "ABC");  // held elsewhere: only a run without the lock goes on
    const Files before = Tree(dir);
    const test::ChangeRun dry = RunRecorded(dir, {.mode = 'C', .keys = "", .dry_run = true});
    EXPECT_EQ(dry.code, 0);
    ASSERT_EQ(Tree(dir), before);

    fs::remove(dir.File("TX.LOK"));
    const test::ChangeRun real = RunRecorded(dir, {.mode = 'C', .keys = ""});
    EXPECT_EQ(real.code, 0);
    EXPECT_EQ(dry.json["changes"], real.json["changes"]);
    EXPECT_EQ(dry.json["files"], real.json["files"]);
    EXPECT_EQ(Kinds(real.json), f.changes);
    if (f.changes.empty()) continue;
    // The totals of the client file, its index and the temporary file, in
    // the order of their first change.
    std::map<std::string, const Json*> files;
    for (const Json& file : real.json["files"].items) files[file["file"].text] = &file;
    const auto index = files.find("C:M--PRJCT.QDI");
    ASSERT_EQ(index != files.end(), f.index_writes > 0);
    if (index != files.end()) {
      // Written by the index pass and by the rewrite, or by the rewrite only
      // when the index pass wrote it beside; always one record long after.
      EXPECT_EQ((*index->second)["records_written"].number, f.index_writes);
      EXPECT_EQ((*index->second)["size_after"].number, static_cast<double>(kClientIndexSize));
      EXPECT_EQ((*index->second)["truncated"].boolean, std::string(f.what).starts_with("a stale index"));
      EXPECT_FALSE((*index->second)["created"].boolean);
    }
    ASSERT_EQ(files.count("C:CLNT.$$$"), 1u);
    ASSERT_EQ(files.count("C:M--PRJCT.QDF"), 1u);
    const Json& temp = *files["C:CLNT.$$$"];
    const Json& moved = *files["C:M--PRJCT.QDF"];
    EXPECT_FALSE(temp["size_after"].number > 0);  // renamed away: no file under that name
    const Bytes client = dir.Read(kClientFile);
    EXPECT_EQ(temp["records_written"].number, static_cast<double>(client.size() / kClientRecordSize));
    EXPECT_EQ(moved["size_after"].number, static_cast<double>(client.size()));
    // A link is followed: the file named is the one replaced.
    const std::string client_path = fs::canonical(dir.File(kClientFile)).string();
    EXPECT_EQ(moved["path"].text, client_path);
    // The rename is the last change (after the temporary file's delete, when one was left there).
    const Json& rename = real.json["changes"].items.back();
    EXPECT_EQ(rename["to_path"].text, client_path);
    EXPECT_TRUE(rename["replaced"].boolean);
  }
}

// A record that cannot be read is replaced by the marked blank record. The
// fault here fails one read only, so the record of changes reads the old
// record and names each field the replacement changed.
TEST(ClientChanges, AReplacedRecordIsReportedByTheFieldsItWasGiven) {
  for (const bool dry_run : {false, true}) {
    SCOPED_TRACE(dry_run ? "dry run" : "real run");
    bool found = false;
    // Which file operation reads record 2 depends on what the record of
    // changes reads for itself, so each is tried.
    for (int k = 1; k < 40 && !found; ++k) {
      test::TempDir dir;
      Listed(dir, CarterAdamsBaker());
      const test::ChangeRun run = RunRecorded(
          dir, {.mode = 'C', .keys = "", .dry_run = dry_run, .before = [&](dos::Dos& d) { d.InjectFault(k, 31); }});
      std::map<std::string, Json> fields;
      for (const Json& c : run.json["changes"].items)
        if (c["change"].text == "field" && c["record"].number == 2 && c["file"].text == "C:M--PRJCT.QDF")
          fields[c["field"].text] = c["new"];
      if (fields.empty()) continue;
      found = true;
      EXPECT_EQ(run.code, 0);
      EXPECT_EQ(fields["ClientCode"].text, "MANGLED");
      EXPECT_EQ(fields["ClientName"].text, "");
      EXPECT_EQ(fields["CommentLines[1]"].text, "THIS RECORD WAS MANGLED AT ONE TIME - OMIT IT!");
      EXPECT_EQ(fields["MangledFlag"].number, 1);
    }
    EXPECT_TRUE(found);
  }
}

// The undo as the program runs it; it always says what it did.
int Undo(const std::string& file, bool force) {
  std::string said;
  const int code = test::UndoAsTheProgramDoes(file, force, said);
  EXPECT_NE(said, "");
  return code;
}

TEST(ClientUndo, PutsTheClientFileItsIndexAndTheTemporaryFileBack) {
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.what);
    test::TempDir dir, keep;
    f.fill(dir);
    const Files before = Tree(dir);
    const std::string undo = keep.File("clients.undo");
    ASSERT_EQ(RunRecorded(dir, {.mode = 'C', .keys = "", .undo_file = undo}).code, 0);
    EXPECT_EQ(Undo(undo, false), 0);
    EXPECT_EQ(Tree(dir), before);
  }
}

TEST(ClientUndo, AfterEscWhileWritingTheTemporaryFileGoesAgain) {
  test::TempDir dir, keep;
  ClientList list;
  for (int k = 0; k < 8; ++k) list.Add("C" + std::to_string(k), std::string(1, static_cast<char>('H' - k)) + " CLIENT");
  Listed(dir, list);
  const Files before = Tree(dir);
  const std::string undo = keep.File("clients.undo");
  CuedKeyboard keys;
  keys.OnMessage("5   Writing", {CuedKeyboard::Char(27)});
  ASSERT_EQ(RunRecorded(dir, {.mode = 'C', .keys = "", .undo_file = undo, .cued = &keys}).code, 0);
  ASSERT_TRUE(dir.Exists(kTempFile));
  EXPECT_EQ(Undo(undo, false), 0);
  EXPECT_EQ(Tree(dir), before);
}

TEST(ClientUndo, AClientFileChangedSinceTheRunIsRefusedUntilForced) {
  test::TempDir dir, keep;
  Listed(dir, CarterAdamsBaker());
  const Files before = Tree(dir);
  const std::string undo = keep.File("clients.undo");
  ASSERT_EQ(RunRecorded(dir, {.mode = 'C', .keys = "", .undo_file = undo}).code, 0);
  Bytes client = dir.Read(kClientFile);
  client.push_back(0);
  dir.Write(kClientFile, client);
  const Files changed = Tree(dir);
  EXPECT_EQ(Undo(undo, false), kUndoRefused);
  EXPECT_EQ(Tree(dir), changed);
  EXPECT_EQ(Undo(undo, true), 0);
  EXPECT_EQ(Tree(dir), before);
}

// Killed before each file operation in turn, with a temporary file left by
// an earlier run, over the index of the file, a stale index that the index
// pass cuts, and none (written beside and renamed into place): the forced
// undo always gives the files as they were.
TEST(ClientUndo, ARunKilledAtAnyFileOperationIsPutBackByTheForcedUndo) {
  for (const Fixture& f : kFixtures) {
    const std::string what = f.what;
    if (what != "three clients" && what != "no index yet" && !what.starts_with("a stale index")) continue;
    SCOPED_TRACE(what);
    int kills = 0;
    for (int k = 1;; ++k) {
      SCOPED_TRACE("killed before operation " + std::to_string(k));
      test::TempDir dir, keep;
      f.fill(dir);
      dir.Write(kTempFile, Bytes(2 * kClientRecordSize, 1));
      const Files before = Tree(dir);
      const std::string undo = keep.File("clients.undo");
      const test::ChildEnd end = test::RunInChild([&] {
        RunRecorded(dir, {.mode = 'C', .keys = "", .undo_file = undo, .before = [&](dos::Dos& d) { d.CrashAt(k); }});
      });
      if (!end.killed) {
        EXPECT_EQ(end.exit_code, 0);
        EXPECT_EQ(Undo(undo, false), 0);
        EXPECT_EQ(Tree(dir), before);
        break;
      }
      ++kills;
      ASSERT_EQ(end.signal, SIGKILL);
      EXPECT_EQ(Undo(undo, true), 0);
      Files after = Tree(dir);
      after.erase("TX.LOK");  // a run that is killed keeps its lock
      EXPECT_EQ(after, before);
      ASSERT_LT(k, 500);
    }
    EXPECT_GT(kills, 30);
  }
}

}  // namespace
}  // namespace korvex
