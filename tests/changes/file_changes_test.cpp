// Record files with a record of changes: a dry run answers every read and
// size as the real run does while the disk stays as it was, and the record
// names what each write changed, field by field.
#include "changes/file_changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/record_file.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using test::Bytes;
using What = changes::FileChanges::What;

// The same starting files in two directories: one for a real run with a
// record, one for a dry run.
struct TwoRuns {
  test::TempDir real_dir, dry_dir;
  dos::Dos real_dos{real_dir.path()}, dry_dos{dry_dir.path()};
  changes::FileChanges real{real_dos, {}}, dry{dry_dos, {.dry_run = true}};

  TwoRuns() {
    real.Attach();
    dry.Attach();
  }
  void Write(std::string_view name, const Bytes& b) {
    real_dir.Write(name, b);
    dry_dir.Write(name, b);
  }
};

// Random operations on three names through two record files each, with
// record sizes that do not divide each other (so that cuts fall inside
// records written before): every result, every byte read
// and every size of the dry run equals the real run's, the dry run's
// directory never changes, and in the end what the dry run reads of each
// file is what the real run left on disk.
TEST(DryRun, SeesWhatTheRealRunWouldWhileTheDiskStaysAsItWas) {
  // B is found whatever the case of its name.
  const std::vector<std::string> names = {"C:A.QDF", "C:b.qdf", "C:C.QDF"};
  const std::size_t sizes[] = {3, 4, 6};
  for (unsigned seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TwoRuns t;
    std::mt19937 rng(seed);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Bytes a(17), b(9);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i + 1);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(100 + i);
    t.Write("A.QDF", a);
    t.Write("B.QDF", b);
    const auto before = t.dry_dir.Names();
    std::vector<Bytes> before_bytes;
    for (const std::string& n : before) before_bytes.push_back(t.dry_dir.Read(n));

    RecordFile r1(t.real_dos), r2(t.real_dos), d1(t.dry_dos), d2(t.dry_dos);
    RecordFile* real[] = {&r1, &r2};
    RecordFile* dry[] = {&d1, &d2};
    for (int step = 0; step < 60; ++step) {
      const int which = pick(2);
      RecordFile& r = *real[which];
      RecordFile& d = *dry[which];
      const int op = pick(10);
      SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
      if (op == 0 || op == 1) {
        const std::string& n = names[static_cast<std::size_t>(pick(3))];
        const std::size_t size = sizes[pick(3)];
        r.Bind(n);
        d.Bind(n);
        if (op == 0)
          ASSERT_EQ(r.Open(size), d.Open(size));
        else
          ASSERT_EQ(r.Create(size), d.Create(size));
      } else if (op == 2) {
        const int at = pick(8);
        ASSERT_EQ(r.Seek(at), d.Seek(at));
      } else if (op == 3 || op == 4) {
        Bytes x(6, 0xEE), y(6, 0xEE);
        ASSERT_EQ(r.Read(x), d.Read(y));
        ASSERT_EQ(x, y);
      } else if (op == 5) {
        Bytes w(6);
        for (auto& c : w) c = static_cast<std::uint8_t>(rng());
        ASSERT_EQ(r.Write(w), d.Write(w));
      } else if (op == 6) {
        std::int64_t x = -1, y = -1;
        ASSERT_EQ(r.Size(x), d.Size(y));
        ASSERT_EQ(x, y);
      } else if (op == 7) {
        ASSERT_EQ(r.Close(), d.Close());
      } else if (op == 8) {
        // Behind the position, which may lie inside what was written, or
        // past the end, which extends the file with zeros.
        ASSERT_EQ(r.Truncate(), d.Truncate());
      } else {
        const std::string& n = names[static_cast<std::size_t>(pick(3))];
        if (pick(2) == 0) {
          ASSERT_EQ(r.Erase(), d.Erase());
        } else {
          ASSERT_EQ(r.Rename(n), d.Rename(n));
          ASSERT_EQ(r.Name().view(), d.Name().view());
        }
      }
      ASSERT_EQ(r.IsOpen(), d.IsOpen());
    }
    r1.Close(), r2.Close(), d1.Close(), d2.Close();
    ASSERT_EQ(t.dry_dir.Names(), before);
    for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(t.dry_dir.Read(before[i]), before_bytes[i]);
    // Read back every file byte by byte through both.
    for (const std::string& n : names) {
      r1.Bind(n);
      d1.Bind(n);
      ASSERT_EQ(r1.Open(1), d1.Open(1)) << n;
      if (!r1.IsOpen()) continue;
      std::int64_t x = 0, y = 0;
      ASSERT_EQ(r1.Size(x), d1.Size(y));
      ASSERT_EQ(x, y);
      Bytes rb(1), db(1);
      for (std::int64_t k = 0; k < x; ++k) {
        ASSERT_EQ(r1.Read(rb), d1.Read(db));
        ASSERT_EQ(rb, db) << n << " byte " << k;
      }
    }
    // Both record the same changes.
    ASSERT_EQ(t.real.Changes().size(), t.dry.Changes().size());
    for (std::size_t i = 0; i < t.real.Changes().size(); ++i) {
      const auto& x = t.real.Changes()[i];
      const auto& y = t.dry.Changes()[i];
      EXPECT_EQ(x.what, y.what);
      EXPECT_EQ(x.record, y.record);
      EXPECT_EQ(x.old_bytes, y.old_bytes);
      EXPECT_EQ(x.new_bytes, y.new_bytes);
      EXPECT_EQ(x.removed, y.removed);
    }
  }
}

// A small layout: a 16-bit link, an array of two and a text, in records of
// 12 bytes; record 0 is a header with a text of its own.
constexpr changes::FieldLayout kFields[] = {
    {.name = "Link", .offset = 0},
    {.name = "Slots", .offset = 2, .count = 2},
    {.name = "Title", .offset = 6, .width = 4, .kind = changes::FieldKind::kText},
};
constexpr changes::FieldLayout kHeaderFields[] = {
    {.name = "Mark", .offset = 0, .width = 6, .kind = changes::FieldKind::kText}};
constexpr changes::RecordLayout kRecord{"Rec", kFields};
constexpr changes::RecordLayout kHeader{"Head", kHeaderFields};
constexpr changes::FileLayout kLayout{&kHeader, &kRecord};

// A directory whose record files go through a record of changes.
struct Recorded {
  test::TempDir dir;
  dos::Dos d{dir.path()};
  changes::FileChanges changes;
  explicit Recorded(bool dry) : changes(d, {.dry_run = dry}) { changes.Attach(); }
};

std::vector<std::string> Named(const changes::FileChanges& c) {
  std::vector<std::string> out;
  for (const auto& ch : c.Changes()) {
    if (ch.removed) continue;
    if (ch.what == What::kField || ch.what == What::kRecord)
      out.push_back(std::to_string(ch.record) + " " + changes::FileChanges::FieldName(ch));
    else
      out.push_back("file event " + std::to_string(static_cast<int>(ch.what)));
  }
  return out;
}

TEST(FileChanges, NamesEachChangedFieldOnceWithItsFirstOldAndLatestNewValue) {
  for (const bool dry : {false, true}) {
    SCOPED_TRACE(dry ? "dry run" : "real run");
    Recorded t(dry);
    auto& [dir, d, changes] = t;
    Bytes file(36);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i);
    dir.Write("F.QDF", file);
    RecordFile f(d);
    f.Bind("C:F.QDF");
    f.Describe(kLayout);
    ASSERT_EQ(f.Open(12), dos::kOk);
    Bytes rec(12);
    const auto rewrite = [&](int n, const std::function<void(Bytes&)>& change) {
      ASSERT_EQ(f.Seek(n), dos::kOk);
      ASSERT_EQ(f.Read(rec), dos::kOk);
      change(rec);
      ASSERT_EQ(f.Seek(n), dos::kOk);
      ASSERT_EQ(f.Write(rec), dos::kOk);
    };
    rewrite(1, [](Bytes& r) { SetInt16(r, 0, 0); });                      // Link
    rewrite(1, [](Bytes& r) { SetInt16(r, 4, 0); });                      // Slots[2]
    rewrite(2, [](Bytes& r) { r[11] = 0x77; });                           // a byte no field covers
    rewrite(1, [](Bytes& r) { SetInt16(r, 0, 5); });                      // Link again
    rewrite(0, [](Bytes& r) { StoreText<5>(r, 0, "DONE"); });             // the header's Mark
    rewrite(2, [](Bytes& r) { StoreText<3>(r, 6, "AB"); });               // Title
    rewrite(2, [](Bytes& r) { r[6] = 0x1E, r[7] = 0x1F, r[8] = 0x20; });  // Title back as it was
    ASSERT_EQ(f.Seek(4), dos::kOk);
    ASSERT_EQ(f.Write(Bytes(12, 9)), dos::kOk);  // past the end: a whole new record
    ASSERT_EQ(f.Close(), dos::kOk);

    EXPECT_EQ(Named(changes), (std::vector<std::string>{"1 Link", "1 Slots[2]", "2 bytes 11-11", "0 Mark", "4 Rec"}));
    const auto& link = changes.Changes()[0];
    EXPECT_EQ(GetInt16(link.old_bytes, 0), 12 | (13 << 8));
    EXPECT_EQ(GetInt16(link.new_bytes, 0), 5);
    EXPECT_FALSE(changes.Changes().back().had_old);
    EXPECT_EQ(changes.Files().size(), 1u);
    EXPECT_EQ(changes.Files()[0].records_written, 8);
    EXPECT_EQ(changes.SizeNow(0), std::optional<std::int64_t>(60));
    EXPECT_EQ(dir.Read("F.QDF").size(), dry ? 36u : 60u);
  }
}

// A file opened for reading only is read as the run has left it: in a dry
// run the record of changes answers with what the run wrote, made and
// erased, though the disk still holds none of it; the file itself cannot
// be written through that open.
TEST(FileChanges, AReadOnlyOpenSeesTheRunsOwnChanges) {
  for (const bool dry : {false, true}) {
    SCOPED_TRACE(dry ? "dry run" : "real run");
    Recorded t(dry);
    auto& [dir, d, changes] = t;
    dir.Write("F.QDF", Bytes(24, 1));
    dir.Write("GONE.QDF", Bytes(12, 3));
    RecordFile w(d);
    w.Bind("C:F.QDF");
    ASSERT_EQ(w.Open(12), dos::kOk);
    ASSERT_EQ(w.Seek(1), dos::kOk);
    ASSERT_EQ(w.Write(Bytes(12, 7)), dos::kOk);
    ASSERT_EQ(w.Close(), dos::kOk);
    w.Bind("C:NEW.QDF");
    ASSERT_EQ(w.Create(12), dos::kOk);
    ASSERT_EQ(w.Write(Bytes(12, 5)), dos::kOk);
    ASSERT_EQ(w.Close(), dos::kOk);
    w.Bind("C:GONE.QDF");
    ASSERT_EQ(w.Erase(), dos::kOk);
    const std::size_t noted = changes.Changes().size();

    RecordFile r(d);
    r.Bind("C:F.QDF");
    ASSERT_EQ(r.OpenReadOnly(12), dos::kOk);
    Bytes rec(12);
    ASSERT_EQ(r.Seek(1), dos::kOk);
    ASSERT_EQ(r.Read(rec), dos::kOk);
    EXPECT_EQ(rec, Bytes(12, 7));
    EXPECT_EQ(r.Write(Bytes(12, 9)), dos::kAccessDenied);
    ASSERT_EQ(r.Close(), dos::kOk);
    r.Bind("C:NEW.QDF");
    ASSERT_EQ(r.OpenReadOnly(12), dos::kOk);
    std::int64_t records = 0;
    ASSERT_EQ(r.Size(records), dos::kOk);
    EXPECT_EQ(records, 1);
    ASSERT_EQ(r.Read(rec), dos::kOk);
    EXPECT_EQ(rec, Bytes(12, 5));
    ASSERT_EQ(r.Close(), dos::kOk);
    r.Bind("C:GONE.QDF");
    EXPECT_EQ(r.OpenReadOnly(12), dos::kFileNotFound);

    EXPECT_EQ(changes.Changes().size(), noted);  // reading changed nothing
    EXPECT_EQ(dir.Read("F.QDF")[12], dry ? 1 : 7);
    EXPECT_EQ(dir.Exists("NEW.QDF"), !dry);
    EXPECT_EQ(dir.Exists("GONE.QDF"), dry);
  }
}

// A dry run keeps in memory what record files do to files; whatever else
// comes to its files (a write through a descriptor of its own, a file made,
// removed or renamed by host path) is refused, and the disk stays as it was.
TEST(FileChanges, ADryRunRefusesWhatItCannotKeepInMemory) {
  Recorded t(true);
  auto& [dir, d, changes] = t;
  dir.Write("F.QDF", Bytes(24, 1));
  int fd = -1;
  ASSERT_EQ(d.OpenExisting("C:F.QDF", true, fd), dos::kOk);
  dos::Files& files = changes.Stack();
  const std::string kept = dir.File("F.QDF");
  const std::string other = dir.File("NEW.QDF");
  const Bytes data(12, 9);
  std::string temp, target;
  std::size_t put = 0;
  int h = -1;
  const struct {
    const char* what;
    std::function<dos::IoResult()> op;
  } cases[] = {
      {"a write through a descriptor", [&] { return files.WriteAt(fd, 0, data, put); }},
      {"a cut through a descriptor", [&] { return files.Truncate(fd, 0); }},
      {"a new file by name", [&] { return files.CreateNew("C:NEW.QDF", h); }},
      {"a new file by path", [&] { return files.CreateNewPath(other, h); }},
      {"a file opened for writing by path", [&] { return files.OpenPath(kept, true, h); }},
      {"a file deleted by path", [&] { return files.DeletePath(kept); }},
      {"a file renamed by path", [&] { return files.RenamePath(kept, other); }},
      {"a replacement made by path", [&] { return files.CreateBesidePath(kept, temp, target, h); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.op(), dos::kAccessDenied);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"F.QDF"});
    EXPECT_EQ(dir.Read("F.QDF"), Bytes(24, 1));
  }
  d.Close(fd);
  // What a record file does is kept in memory, as before.
  RecordFile f(d);
  f.Bind("C:F.QDF");
  ASSERT_EQ(f.Open(12), dos::kOk);
  EXPECT_EQ(f.Write(data), dos::kOk);
  EXPECT_EQ(f.Close(), dos::kOk);
  EXPECT_EQ(dir.Read("F.QDF"), Bytes(24, 1));
}

// When the old record cannot be read, the write still goes ahead and the
// record is listed as written whole, its old bytes unknown.
TEST(FileChanges, AnOldRecordThatCannotBeReadDoesNotStopTheWrite) {
  for (const bool dry : {false, true}) {
    SCOPED_TRACE(dry ? "dry run" : "real run");
    Recorded t(dry);
    auto& [dir, d, changes] = t;
    dir.Write("F.QDF", Bytes(36, 1));
    RecordFile f(d);
    f.Bind("C:F.QDF");
    f.Describe(kLayout);
    ASSERT_EQ(f.Open(12), dos::kOk);
    ASSERT_EQ(f.Seek(2), dos::kOk);
    d.InjectFault(1, dos::kGeneralFailure);  // the read of the old record
    EXPECT_EQ(f.Write(Bytes(12, 2)), dos::kOk);
    EXPECT_FALSE(d.FaultArmed());
    ASSERT_EQ(changes.Changes().size(), 1u);
    EXPECT_EQ(changes.Changes()[0].what, What::kRecord);
    EXPECT_TRUE(changes.Changes()[0].old_bytes.empty());
    Bytes back(12);
    ASSERT_EQ(f.Seek(2), dos::kOk);
    ASSERT_EQ(f.Read(back), dos::kOk);
    EXPECT_EQ(back, Bytes(12, 2));
  }
}

// A file the run creates or truncates is one change; its records are only
// counted.
TEST(FileChanges, AFileMadeAnewIsOneChangeAndItsRecordsAreCounted) {
  for (const bool dry : {false, true}) {
    Recorded t(dry);
    auto& [dir, d, changes] = t;
    dir.Write("OLD.QDI", Bytes(8, 1));
    RecordFile f(d);
    f.Bind("C:OLD.QDI");
    ASSERT_EQ(f.Create(4), dos::kOk);
    ASSERT_EQ(f.Write(Bytes(4, 2)), dos::kOk);
    f.Close();
    f.Bind("C:NEW.$$$");
    ASSERT_EQ(f.Create(4), dos::kOk);
    ASSERT_EQ(f.Write(Bytes(4, 3)), dos::kOk);
    ASSERT_EQ(f.Write(Bytes(4, 3)), dos::kOk);
    f.Close();
    ASSERT_EQ(f.Rename("C:OLD.QDI"), dos::kAccessDenied);  // DOS never renames over a file
    ASSERT_EQ(f.Rename("C:MOVED.QDI"), dos::kOk);
    ASSERT_EQ(changes.Changes().size(), 3u);
    EXPECT_EQ(changes.Changes()[0].what, What::kTruncated);
    EXPECT_EQ(changes.Changes()[1].what, What::kCreated);
    EXPECT_EQ(changes.Changes()[2].what, What::kRenamed);
    EXPECT_EQ(changes.Files()[static_cast<std::size_t>(changes.Changes()[2].to)].name, "C:MOVED.QDI");
    EXPECT_EQ(changes.Files()[0].records_written, 1);
    EXPECT_EQ(changes.Files()[1].records_written, 2);
    EXPECT_TRUE(changes.Files()[0].existed);
    EXPECT_FALSE(changes.Files()[1].existed);
    const std::vector<std::string> left =
        dry ? std::vector<std::string>{"OLD.QDI"} : std::vector<std::string>{"MOVED.QDI", "OLD.QDI"};
    EXPECT_EQ(dir.Names(), left);
  }
}

// A cut behind the position is a change only when it shortens the file;
// the records before it are still listed field by field, as in a file the
// run did not make anew, and the undo file keeps the file as it was.
TEST(FileChanges, ACutIsListedOnlyWhenItShortensTheFile) {
  for (const bool dry : {false, true}) {
    SCOPED_TRACE(dry ? "dry run" : "real run");
    test::TempDir keep;
    const std::string undo = keep.File("cut.undo");
    test::TempDir dir;
    dos::Dos d{dir.path()};
    changes::FileChanges changes(d, {.dry_run = dry, .undo_path = undo});
    ASSERT_EQ(changes.StartUndoFile(), dos::kOk);
    changes.Attach();
    Bytes old(30, 0);
    SetInt16(old, 12, 7);
    dir.Write("CUT.QDF", old);
    RecordFile f(d);
    f.Bind("C:CUT.QDF");
    f.Describe(kLayout);
    ASSERT_EQ(f.Open(12), dos::kOk);
    ASSERT_EQ(f.Seek(2), dos::kOk);
    ASSERT_EQ(f.Truncate(), dos::kOk);  // 30 bytes to 24: the torn third record goes
    ASSERT_EQ(f.Truncate(), dos::kOk);  // at its end already: no change
    ASSERT_EQ(f.Seek(1), dos::kOk);
    Bytes rec(12, 0);
    SetInt16(rec, 0, 9);
    ASSERT_EQ(f.Write(rec), dos::kOk);
    ASSERT_EQ(f.Truncate(), dos::kOk);  // 24 to 24
    std::int64_t records = 0;
    ASSERT_EQ(f.Size(records), dos::kOk);
    EXPECT_EQ(records, 2);
    ASSERT_EQ(f.Seek(0), dos::kOk);
    ASSERT_EQ(f.Truncate(), dos::kOk);  // and to nothing
    ASSERT_EQ(f.Size(records), dos::kOk);
    EXPECT_EQ(records, 0);
    ASSERT_EQ(f.Close(), dos::kOk);
    EXPECT_EQ(Named(changes), (std::vector<std::string>{"file event 3", "1 Link", "file event 3"}));
    ASSERT_EQ(changes.Files().size(), 1u);
    EXPECT_TRUE(changes.Files()[0].truncated);
    EXPECT_FALSE(changes.Files()[0].created);
    EXPECT_EQ(changes.SizeNow(0), std::optional<std::int64_t>(0));
    ASSERT_EQ(changes.Finish(0), dos::kOk);
    EXPECT_EQ(dir.Read("CUT.QDF"), dry ? old : Bytes{});
    if (dry) continue;
    dos::UndoFileContents kept;
    ASSERT_EQ(dos::ReadUndoFile(d, undo, kept), dos::kOk);
    ASSERT_EQ(kept.files.size(), 1u);
    EXPECT_EQ(kept.files[0].size, 30);
  }
}

}  // namespace
}  // namespace korvex
