// Mode C killed at every file operation, and failing at every file
// operation: no client record is ever lost, the client index is never left
// empty or short, and the next run puts right whatever the interrupted one
// left.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/run_time_stop.h"
#include "shell/program.h"
#include "support/child_process.h"
#include "support/client_list.h"

namespace korvex {
namespace {

using test::Bytes;
using test::ClientFolder;
using test::ClientList;
using test::ClientSession;
using test::kClientFile;
using test::kClientIndexFile;
using test::kTempFile;
using Files = std::map<std::string, Bytes>;

ClientList Fixture() { return test::TiedClientList(); }

// A folder with the list and an index as the suite may have left it, or none.
struct Folder : ClientFolder {
  Folder(const ClientList& list, const std::optional<Bytes>& index) : ClientFolder(list) {
    if (index) dir.Write(kClientIndexFile, *index);
  }
  explicit Folder(const ClientList& list) : Folder(list, list.Index()) {}
};

Files UninterruptedRun(const ClientList& list, const std::optional<Bytes>& index) {
  Folder f(list, index);
  ClientSession t(f.dir.path());
  ProgramEntry(t.s, 'C');
  return test::FilesOf(f.dir);
}
Files UninterruptedRun(const ClientList& list) { return UninterruptedRun(list, list.Index()); }

// The index that belongs to a client file: entry k from record k.
Bytes IndexOf(const Bytes& client_file) {
  const auto records = test::RecordsOfFile(client_file);
  Bytes index(kClientIndexSize, 0);
  for (std::size_t k = 1; k < records.size(); ++k) SetInt16(index, 2 * (k - 1), test::EntryOf(records[k]));
  return index;
}

struct OldIndex {
  const char* what;
  std::optional<Bytes> bytes;  // none: no index
};

std::vector<OldIndex> OldIndexes(const ClientList& list) {
  std::vector<std::size_t> reversed = list.Order();
  std::reverse(reversed.begin(), reversed.end());
  Bytes stale = list.Index(reversed);
  stale.resize(kClientIndexSize + kClientIndexSize / 2, 0x5A);  // a record and a half
  return {{"the index of the file", list.Index()},
          {"a stale index a record and a half long", stale},
          {"an index shorter than its record", Bytes(100, 7)},
          {"no index", std::nullopt}};
}

// The index is written over its old record and then cut behind it, or, when
// there is none, written beside and renamed into place: at every kill point
// it is missing (as before), as it was, or the record of the index pass or of
// the rewrite, never empty or short.
TEST(ModeCCrash, AKillAtAnyFileOperationLosesNoClientAndTheNextRunFinishesTheJob) {
  const ClientList list = Fixture();
  for (const OldIndex& old : OldIndexes(list)) {
    SCOPED_TRACE(old.what);
    const Files expected = UninterruptedRun(list, old.bytes);
    const Bytes old_order = list.File();
    const Bytes new_order = expected.at(std::string(kClientFile));
    ASSERT_NE(old_order, new_order);
    const Bytes rebuilt = IndexOf(old_order), reordered = IndexOf(new_order);
    bool saw_old = false, saw_new = false, saw_temp = false;
    bool saw_index_before = false, saw_rebuilt = false, saw_uncut = false, saw_reordered = false;
    for (int k = 1;; ++k) {
      SCOPED_TRACE("killed before file operation " + std::to_string(k));
      ASSERT_LT(k, 500) << "the run never ends";
      Folder f(list, old.bytes);
      const test::Snapshot before = test::SnapshotOf(f.dir);
      const test::ChildEnd end = test::RunInChild([&] {
        ClientSession t(f.dir.path());
        t.dos.CrashAt(k);
        ProgramEntry(t.s, 'C');
      });
      if (!end.killed) {
        // Past the last operation the run ends as usual, with the same result.
        EXPECT_EQ(end.exit_code, 0);
        EXPECT_EQ(test::FilesOf(f.dir), expected);
        break;
      }
      ASSERT_EQ(end.signal, SIGKILL);
      const test::Snapshot after = test::SnapshotOf(f.dir);
      const Bytes left = f.dir.Read(kClientFile);
      saw_old |= left == old_order;
      saw_new |= left == new_order;
      saw_temp |= f.dir.Exists(kTempFile);
      const Bytes* index = test::FileIn(after, kClientIndexFile);
      const Bytes* was = test::FileIn(before, kClientIndexFile);
      saw_index_before |= index == was || (index != nullptr && was != nullptr && *index == *was);
      saw_rebuilt |= index != nullptr && *index == rebuilt;
      // Written over and not yet cut: the rebuilt record and the old tail.
      saw_uncut |= index != nullptr && index->size() > kClientIndexSize &&
                   std::equal(rebuilt.begin(), rebuilt.end(), index->begin());
      saw_reordered |= index != nullptr && *index == reordered && reordered != rebuilt;
      // Every client under the client file's name, the index in one of its
      // states, and the next run gives what an uninterrupted one gives.
      EXPECT_EQ(test::ClientFilesWhole(f.dir, before, after, expected), "");
    }
    // The kills fell on both sides of the replacement, while the temporary
    // file was there, and in each state of the index.
    EXPECT_TRUE(saw_old);
    EXPECT_TRUE(saw_new);
    EXPECT_TRUE(saw_temp);
    EXPECT_TRUE(saw_index_before);
    EXPECT_TRUE(saw_rebuilt);
    EXPECT_TRUE(saw_reordered);
    EXPECT_EQ(saw_uncut, old.bytes && old.bytes->size() > kClientIndexSize);
  }
}

TEST(ModeCFaults, AFaultAtAnyFileOperationLosesNoClient) {
  constexpr IoResult kFault = 29;
  const ClientList list = Fixture();
  const Files expected = UninterruptedRun(list);
  const Bytes old_order = list.File();
  const Bytes new_order = expected.at(std::string(kClientFile));
  const Bytes replaced = test::ReplacedRecordBytes();
  bool saw_stop = false, saw_replaced = false;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("a fault at file operation " + std::to_string(k));
    Folder f(list);
    ClientSession t(f.dir.path());
    // The client file cannot be opened again for the rewrite: answer with Enter.
    t.keys.OnMessage("M--PRJCT files not on disk", {test::CuedKeyboard::Char(13)});
    t.dos.InjectFault(k, kFault);
    bool stopped = false;
    try {
      ProgramEntry(t.s, 'C');
    } catch (const RunTimeStop& stop) {
      stopped = true;
      EXPECT_EQ(stop.code, kFault);
    } catch (const ProgramEnd& end) {
      stopped = true;  // the settings file could not be opened: no job ran
      EXPECT_EQ(end.exit_code, 0);
      EXPECT_EQ(f.dir.Read(kClientIndexFile), list.Index());
    }
    const bool met = !t.dos.FaultArmed();
    saw_stop |= stopped;

    const Bytes left = f.dir.Read(kClientFile);
    if (left == old_order || left == new_order) {
      // A run that went to its end leaves an index that fits the file.
      if (!stopped) {
        EXPECT_EQ(f.dir.Read(kClientIndexFile), IndexOf(left));
      }
      ClientSession again(f.dir.path());
      ProgramEntry(again.s, 'C');
      EXPECT_EQ(test::FilesOf(f.dir), expected);
    } else {
      // A record that could not be read in the index pass was replaced and
      // the run went on: the result is that of a run over the file with that
      // record replaced.
      saw_replaced = true;
      EXPECT_FALSE(stopped);
      const auto records = test::RecordsOfFile(left);
      ASSERT_EQ(std::count(records.begin(), records.end(), replaced), 1);
      ClientList changed = list;
      std::size_t missing = 0;
      std::vector<Bytes*> all{&changed.header};
      for (Bytes& c : changed.records) all.push_back(&c);
      for (Bytes* r : all) {
        if (std::find(records.begin(), records.end(), *r) != records.end()) continue;
        *r = replaced;
        ++missing;
      }
      ASSERT_EQ(missing, 1u);
      EXPECT_EQ(test::FilesOf(f.dir), UninterruptedRun(changed));
    }
    if (!met) break;  // the run made fewer than k file operations
  }
  EXPECT_TRUE(saw_stop);
  EXPECT_TRUE(saw_replaced);
}

}  // namespace
}  // namespace korvex
