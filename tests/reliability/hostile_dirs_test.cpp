// Data directories that others share, as a table: a data file that is a
// directory, a symbolic link (to a file, or dangling), a FIFO, unreadable, on
// a read-only directory, one that grows or shrinks between two runs, and
// names that differ only in case. Each run is a child process that gives up
// root first (root reads and writes any file regardless of its mode) and is
// killed if it hangs. Each ends with the job's own outcome or a clear
// run-time stop, and nothing but the named data files is ever created or
// changed, in the data directory or outside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/run_time_stop.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "dos/dos.h"
#include "shell/program.h"
#include "support/child_process.h"
#include "support/client_list.h"
#include "support/entry_database_builder.h"
#include "support/note_month_files.h"
#include "support/repair_models.h"
#include "support/settings_file.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

// One entry of a directory tree as lstat sees it; a regular file with its
// bytes, a link with its target.
struct Entry {
  char kind = '?';  // f file, d directory, l link, p FIFO
  unsigned mode = 0;
  Bytes bytes;
  std::string target;
  friend bool operator==(const Entry&, const Entry&) = default;
};
using Tree = std::map<std::string, Entry>;

Tree TreeOf(const std::string& root) {
  Tree t;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    if (lstat(e.path().c_str(), &st) != 0) continue;
    Entry& out = t[fs::relative(e.path(), root).string()];
    out.mode = st.st_mode & 07777;
    if (S_ISREG(st.st_mode)) {
      out.kind = 'f';
      const int fd = open(e.path().c_str(), O_RDONLY);
      char buf[65536];
      for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) out.bytes.insert(out.bytes.end(), buf, buf + n);
      if (fd >= 0) close(fd);
    } else if (S_ISLNK(st.st_mode)) {
      out.kind = 'l';
      out.target = fs::read_symlink(e.path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      out.kind = 'd';
    } else if (S_ISFIFO(st.st_mode)) {
      out.kind = 'p';
    }
  }
  return t;
}

// A root with the data directory and a directory beside it.
struct Layout {
  TempDir root;
  std::string data = root.File("data");
  std::string outside = root.File("outside");
  Layout() {
    fs::create_directory(data);
    fs::create_directory(outside);
    fs::permissions(data, fs::perms::all);
    fs::permissions(outside, fs::perms::all);
  }
  std::string Data(const std::string& name) const { return data + "/" + name; }
  std::string Outside(const std::string& name) const { return outside + "/" + name; }
  void Write(const std::string& path, const Bytes& b) const {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, b.data(), b.size()) != static_cast<ssize_t>(b.size())) std::abort();
    close(fd);
  }
  // Replaces the data file name by what make puts there.
  void Replace(const std::string& name, const std::function<void(const std::string&)>& make) const {
    fs::remove(Data(name));
    make(Data(name));
  }
};

std::int16_t Link(int record) { return static_cast<std::int16_t>(record + 1); }

// Mode S: both databases damaged alike; mode N: a damaged month MAR91.
EntryDatabaseBuilder Damaged() {
  EntryDatabaseBuilder b(5);
  b.Primary(1, Link(3)).Remark(1, 1, 3).Remark(1, 2, 1);
  b.Reminder(2, 1, Link(3)).Primary(3, Link(2));
  b.Primary(4, 200).Remark(4, 3, 9);
  return b.InUse(1).InUse(2).InUse(3).InUse(4).RemarkRecords(2);
}
ClientList Clients() { return SmallClientList(); }
NoteMonthFiles DamagedMonth() {
  NoteMonthFiles m(4, 3);
  m.Note(1, {1, 4, 3, -2}).Note(2, {2, 2}).Note(3, {0, 3, 5});
  return m;
}

void WriteFixture(const Layout& l, char mode, bool multi_user = false) {
  SettingsFile settings;
  settings.multi_user = multi_user ? 1 : 0;
  l.Write(l.Data("Q-D-RATE.DAT"), settings.Build());
  if (mode == 'S') {
    const EntryDatabaseBuilder b = Damaged();
    for (const EntryDb db : {EntryDb::Log, EntryDb::Schedule}) {
      const EntryDbFiles f = FilesOf(db);
      l.Write(l.Data(std::string(f.entry_file)), b.EntryFile());
      l.Write(l.Data(std::string(f.entry_index)), b.EntryIndex());
      l.Write(l.Data(std::string(f.remark_file)), b.RemarkFile());
      l.Write(l.Data(std::string(f.remark_index)), b.RemarkIndex());
    }
  } else if (mode == 'C') {
    const ClientList list = Clients();
    l.Write(l.Data(std::string(kClientFile)), list.File());
    l.Write(l.Data(std::string(kClientIndexFile)), list.Index());
  } else {
    const NoteMonthFiles m = DamagedMonth();
    l.Write(l.Data("MAR91NOT.QDF"), m.note);
    l.Write(l.Data("MAR91NOT.QDI"), m.index);
    l.Write(l.Data("MAR91NTE.QDF"), m.portion);
  }
}

// What the run changes in the tree, by the link rules.
const Bytes* BytesAt(const Tree& t, const std::string& path) {
  const auto it = t.find(path);
  return it == t.end() || it->second.kind != 'f' ? nullptr : &it->second.bytes;
}
// One pass of mode S over the entry file at entry, with the index and the
// remark file at those paths (a path that is no regular file counts as a file
// that cannot be opened).
void RepairEntries(Tree& t, const std::string& entry, const std::string& index, const std::string& remarks) {
  std::optional<std::int64_t> m;
  if (const Bytes* r = BytesAt(t, remarks)) m = static_cast<std::int64_t>(r->size() / kRemarkRecordSize);
  t[entry].bytes = RepairedEntryFile(t[entry].bytes, BytesAt(t, index), m);
}
void RepairLog(Tree& t) { RepairEntries(t, "data/M--WORK.QDF", "data/M--WORK.QDI", "data/WORKMMO.QDF"); }
void RepairSchedule(Tree& t) { RepairEntries(t, "data/M--JOURN.QDF", "data/M--JOURN.QDI", "data/APPTMMO.QDF"); }
void RepairBoth(Tree& t) {
  RepairLog(t);
  RepairSchedule(t);
}
void RepairNotes(Tree& t, const std::string& notes = "data/MAR91NOT.QDF") {
  const Bytes* portions = BytesAt(t, "data/MAR91NTE.QDF");
  t[notes].bytes = RepairedNoteFile(t[notes].bytes, *BytesAt(t, "data/MAR91NOT.QDI"),
                                    static_cast<std::int64_t>(portions->size() / kNotePortionSize));
}

// Mode C over the client file at file and the client index: what a run on a
// fresh copy of them leaves.
void RepairClients(Tree& t, const std::string& file, const std::string& index = "data/M--PRJCT.QDI") {
  ClientFolder fresh(t[file].bytes);
  if (const Bytes* i = BytesAt(t, index)) fresh.dir.Write(kClientIndexFile, *i);
  ClientSession run(fresh.dir.path());
  ProgramEntry(run.s, 'C');
  t[file].bytes = fresh.dir.Read(kClientFile);
  t[index].bytes = fresh.dir.Read(kClientIndexFile);
}
// The index pass rebuilt the index; the client file stayed as it was.
void RebuildClientIndex(Tree& t) { t["data/M--PRJCT.QDI"].bytes = ClientIndexOf(t["data/M--PRJCT.QDF"].bytes); }

void MakeFifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }

struct Row {
  const char* name;
  char mode;
  std::function<void(const Layout&)> make;
  int exit_code;                                         // the run's: 0 or the run-time stop's error
  std::function<void(Tree&)> expect;                     // what the run changes; nothing when empty
  std::function<void(const Layout&)> between = nullptr;  // given: a first run, then this, then the run checked
  bool multi_user = false;
  const char* keys = nullptr;   // the job's answers when not given
  const char* shows = nullptr;  // given: the bottom line at the end
};

constexpr int kFileNotOpen = dos::kFileNotOpen;
constexpr const char* kMissing = "Q-D-RATE.DAT is missing...";

std::vector<Row> Rows() {
  const auto link_out = [](const std::string& name) {
    return [name](const Layout& l) {
      fs::rename(l.Data(name), l.Outside("moved"));
      fs::create_symlink(l.Outside("moved"), l.Data(name));
    };
  };
  const auto dangling = [](const std::string& name) {
    return [name](const Layout& l) {
      l.Replace(name, [&](const std::string& p) { fs::create_symlink(l.Outside("gone"), p); });
    };
  };
  const auto directory = [](const std::string& name) {
    return [name](const Layout& l) { l.Replace(name, [](const std::string& p) { fs::create_directory(p); }); };
  };
  const auto fifo = [](const std::string& name) { return [name](const Layout& l) { l.Replace(name, MakeFifo); }; };
  const auto unreadable = [](const std::string& name) {
    return [name](const Layout& l) { fs::permissions(l.Data(name), fs::perms::none); };
  };
  const auto read_only_dir = [](const Layout& l) {
    fs::permissions(l.data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  };
  const auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  // Every file read-only, the settings file too.
  const auto read_only_files = [read_only_dir, read_only](const Layout& l) {
    for (const auto& e : fs::directory_iterator(l.data)) fs::permissions(e.path(), read_only);
    read_only_dir(l);
  };
  // Two or three files whose names match one DOS name, each a damaged
  // database of its own.
  const auto twins = [](std::vector<std::string> names) {
    return [names](const Layout& l) {
      fs::remove(l.Data("M--WORK.QDF"));
      int seed = 0;
      for (const std::string& n : names) {
        EntryDatabaseBuilder b = Damaged();
        b.Int16(2, 40, static_cast<std::int16_t>(++seed));  // content that tells them apart
        l.Write(l.Data(n), b.EntryFile());
      }
    };
  };
  const auto repair_log_as = [](const std::string& name) {
    return [name](Tree& t) {
      RepairEntries(t, "data/" + name, "data/M--WORK.QDI", "data/WORKMMO.QDF");
      RepairSchedule(t);
    };
  };
  const auto none = [](Tree&) {};

  return {
      // Mode S; the Log is repaired first, then the Schedule.
      {"S: the Log entry file is a directory", 'S', directory("M--WORK.QDF"), kFileNotOpen, none},
      {"S: the Log entry file is a link to a file elsewhere", 'S', link_out("M--WORK.QDF"), 0,
       [](Tree& t) {
         RepairEntries(t, "outside/moved", "data/M--WORK.QDI", "data/WORKMMO.QDF");
         RepairSchedule(t);
       }},
      {"S: the Log entry file is a dangling link", 'S', dangling("M--WORK.QDF"), kFileNotOpen, none},
      {"S: the Log entry file is a FIFO", 'S', fifo("M--WORK.QDF"), kFileNotOpen, none},
      {"S: the Log entry index is a FIFO", 'S', fifo("M--WORK.QDI"), 0, RepairBoth},
      {"S: the Log remark file is a FIFO", 'S', fifo("WORKMMO.QDF"), 0, RepairBoth},
      {"S: the Log entry file cannot be read", 'S', unreadable("M--WORK.QDF"), kFileNotOpen, none},
      {"S: the Log entry index cannot be read", 'S', unreadable("M--WORK.QDI"), 0,
       [](Tree& t) {
         RepairEntries(t, "data/M--WORK.QDF", "", "data/WORKMMO.QDF");
         RepairSchedule(t);
       }},
      {"S: a read-only directory of writable files", 'S', read_only_dir, 0, RepairBoth},
      {"S: a read-only directory of read-only files", 'S', read_only_files, kFileNotOpen, none},
      {"S: a Log entry file also in capitals", 'S', twins({"m--work.qdf", "M--WORK.QDF", "M--work.QDF"}), 0,
       repair_log_as("M--WORK.QDF")},
      {"S: Log entry files in small letters and mixed", 'S', twins({"m--work.qdf", "M--Work.qdf", "m--WORK.QDF"}), 0,
       repair_log_as("M--Work.qdf")},
      {"S: Log entry files differing in one letter's case", 'S', twins({"m--worK.qdf", "m--Work.qdf"}), 0,
       repair_log_as("m--Work.qdf")},
      {"S: the Log entry file grows between two runs", 'S', [](const Layout&) {}, 0, RepairBoth,
       [](const Layout& l) {
         EntryDatabaseBuilder b = Damaged();
         b.Records(12).Primary(4, Link(10)).Reminder(10, 1, Link(4)).Primary(11, Link(4)).InUse(10).InUse(11);
         l.Write(l.Data("M--WORK.QDF"), b.EntryFile());
         l.Write(l.Data("M--WORK.QDI"), b.EntryIndex());
       }},
      {"S: the Log entry file shrinks between two runs", 'S', [](const Layout&) {}, 0, RepairBoth,
       [](const Layout& l) { fs::resize_file(l.Data("M--WORK.QDF"), 3 * kEntryRecordSize + 50); }},
      {"S: the Log remark file shrinks between two runs", 'S', [](const Layout&) {}, 0, RepairBoth,
       [](const Layout& l) { fs::resize_file(l.Data("WORKMMO.QDF"), kRemarkRecordSize); }},
      {"S: the settings file is a FIFO", 'S', fifo("Q-D-RATE.DAT"), 0, none, nullptr, false, nullptr, kMissing},
      // The program never writes the settings file: a read-only one is read.
      {"S: the settings file is read-only", 'S',
       [read_only](const Layout& l) { fs::permissions(l.Data("Q-D-RATE.DAT"), read_only); }, 0, RepairBoth},
      {"S: the settings file cannot be read", 'S', unreadable("Q-D-RATE.DAT"), 0, none, nullptr, false, nullptr,
       kMissing},
      {"S: the lock file is a FIFO", 'S', [](const Layout& l) { MakeFifo(l.Data("TX.LOK")); }, 0, none, nullptr, true,
       "\x1b"},

      // Mode N: all three files of the month must open.
      {"N: the note file is a directory", 'N', directory("MAR91NOT.QDF"), 0, none},
      {"N: the note file is a link to a file elsewhere", 'N', link_out("MAR91NOT.QDF"), 0,
       [](Tree& t) { RepairNotes(t, "outside/moved"); }},
      {"N: the note file is a dangling link", 'N', dangling("MAR91NOT.QDF"), 0, none},
      {"N: the portion file is a FIFO", 'N', fifo("MAR91NTE.QDF"), 0, none},
      {"N: the note index cannot be read", 'N', unreadable("MAR91NOT.QDI"), 0, none},
      {"N: a read-only directory of writable files", 'N', read_only_dir, 0, [](Tree& t) { RepairNotes(t); }},
      {"N: a read-only directory of read-only files", 'N', read_only_files, 0, none},
      {"N: the portion file grows between two runs", 'N', [](const Layout&) {}, 0, [](Tree& t) { RepairNotes(t); },
       [](const Layout& l) {
         NoteMonthFiles m = DamagedMonth();
         m.Note(1, {5, 6, 1});
         l.Write(l.Data("MAR91NOT.QDF"), m.note);
         l.Write(l.Data("MAR91NTE.QDF"), NoteMonthFiles(1, 6).portion);
       }},
      // Mode C: the index pass, the sort and the rewrite through CLNT.$$$.
      {"C: the client file is a directory", 'C', directory("M--PRJCT.QDF"), 0, none},
      {"C: the client file is a link to a file elsewhere", 'C', link_out("M--PRJCT.QDF"), 0,
       [](Tree& t) { RepairClients(t, "outside/moved"); }},
      {"C: the client file is a dangling link", 'C', dangling("M--PRJCT.QDF"), 0, none},
      {"C: the client file is a FIFO", 'C', fifo("M--PRJCT.QDF"), 0, none},
      {"C: the client index is a FIFO", 'C', fifo("M--PRJCT.QDI"), dos::kAccessDenied, none},
      {"C: the client index is a dangling link", 'C', dangling("M--PRJCT.QDI"), dos::kPathNotFound, none},
      {"C: the temporary file is a dangling link: removed and made anew", 'C',
       [](const Layout& l) { fs::create_symlink(l.Outside("gone"), l.Data("CLNT.$$$")); }, 0,
       [](Tree& t) {
         t.erase("data/CLNT.$$$");
         RepairClients(t, "data/M--PRJCT.QDF");
       }},
      {"C: the client file cannot be read", 'C', unreadable("M--PRJCT.QDF"), 0, none},
      {"C: a read-only directory of writable files", 'C', read_only_dir, dos::kAccessDenied, RebuildClientIndex},
      {"C: a read-only directory of read-only files", 'C', read_only_files, 0, none},
      {"C: client files in small letters and in capitals", 'C',
       [](const Layout& l) { fs::copy_file(l.Data("M--PRJCT.QDF"), l.Data("m--prjct.qdf")); }, 0,
       [](Tree& t) { RepairClients(t, "data/M--PRJCT.QDF"); }},
      {"C: client files in small letters and mixed", 'C',
       [](const Layout& l) {
         fs::copy_file(l.Data("M--PRJCT.QDF"), l.Data("m--prjct.qdf"));
         fs::rename(l.Data("M--PRJCT.QDF"), l.Data("M--Prjct.qdf"));
       },
       0, [](Tree& t) { RepairClients(t, "data/M--Prjct.qdf"); }},
      {"C: the client file grows between two runs", 'C', [](const Layout&) {}, 0,
       [](Tree& t) { RepairClients(t, "data/M--PRJCT.QDF"); },
       [](const Layout& l) {
         std::ofstream out(l.Data("M--PRJCT.QDF"), std::ios::binary | std::ios::app);
         ClientList more;
         more.Add("AAA", "Aardvark").Add("Z9", "zebra");
         for (const Bytes& r : more.records)
           out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
       }},
      {"C: the client file shrinks to a torn record between two runs", 'C', [](const Layout&) {}, 0,
       [](Tree& t) { RepairClients(t, "data/M--PRJCT.QDF"); },
       [](const Layout& l) { fs::resize_file(l.Data("M--PRJCT.QDF"), 3 * kClientRecordSize + 100); }},

      {"N: the portion file shrinks between two runs", 'N', [](const Layout&) {}, 0, [](Tree& t) { RepairNotes(t); },
       [](const Layout& l) { fs::resize_file(l.Data("MAR91NTE.QDF"), kNotePortionSize + 7); }},
  };
}

// One run of the job in a child that has given up root: its exit code, the
// error of a run-time stop, or what a way out of the program gives. The
// child leaves the bottom line of its screen in the file bottom.
ChildEnd RunJob(const Layout& l, const Row& row, const std::string& bottom) {
  GiveToNobody(l.root.path());
  return RunChild(
      [&] {
        dos::Dos dos(l.data);
        dos.SetToday(dos::Date{1991, 3, 15});
        console::ScriptedKeyboard keys;
        console::Console con(keys);
        SessionState s(dos, con);
        s.locks.UserInitials = "AB";
        keys.Type(row.keys != nullptr ? row.keys : row.mode == 'S' ? "yy" : row.mode == 'N' ? "yy\r" : "");
        int code = 0;
        try {
          ProgramEntry(s, row.mode);
        } catch (const RunTimeStop& stop) {
          code = stop.code;
        } catch (const ProgramEnd& end) {
          code = end.exit_code;
        }
        char row25[console::Screen::kCols];
        std::string text(con.screen().RowText(25, row25));
        text.erase(text.find_last_not_of(' ') + 1);
        const int fd = open(bottom.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return 98;
        close(fd);
        return code;
      },
      10000, true);
}

TEST(HostileDirectories, EachEndsWithItsOutcomeAndTouchesOnlyTheNamedFiles) {
  TempDir reports;
  fs::permissions(reports.path(), fs::perms::all);
  const std::string bottom = reports.File("bottom");
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    Layout l;
    WriteFixture(l, row.mode, row.multi_user);
    row.make(l);
    if (row.between) {
      const ChildEnd first = RunJob(l, row, bottom);
      ASSERT_FALSE(first.killed || first.hung) << "the first run";
      ASSERT_EQ(first.exit_code, 0) << "the first run";
      row.between(l);
    }
    Tree expected = TreeOf(l.root.path());
    const ChildEnd o = RunJob(l, row, bottom);
    ASSERT_FALSE(o.hung);
    ASSERT_FALSE(o.killed) << "signal " << o.signal;
    ASSERT_NE(o.exit_code, 97) << "could not give up root";
    ASSERT_NE(o.exit_code, 98) << "could not report the screen";
    EXPECT_EQ(o.exit_code, row.exit_code);
    if (row.shows != nullptr) {
      const Bytes shown = reports.Read("bottom");
      EXPECT_EQ(std::string(shown.begin(), shown.end()), row.shows);
    }
    row.expect(expected);
    const Tree now = TreeOf(l.root.path());
    for (const auto& [path, entry] : expected) {
      const auto it = now.find(path);
      if (it == now.end()) {
        ADD_FAILURE() << path << " is gone";
      } else {
        EXPECT_EQ(it->second.kind, entry.kind) << path;
        EXPECT_EQ(it->second.mode, entry.mode) << path;
        EXPECT_EQ(it->second.target, entry.target) << path;
        EXPECT_TRUE(it->second.bytes == entry.bytes) << path << " is not as expected";
      }
    }
    for (const auto& entry : now)
      if (expected.count(entry.first) == 0) ADD_FAILURE() << entry.first << " was created";
    // Let the temporary directory be removed.
    fs::permissions(l.data, fs::perms::all);
  }
}

// The disk fills at the k-th write of mode C, for every k of a run: every
// write from there on writes nothing, as on a full disk. The run stops with
// error 101, the client file keeps every client in the old order or the new,
// nothing is created but the temporary file, and the next run, with room on
// the disk again, finishes the job.
TEST(HostileDirectories, ADiskThatFillsDuringModeCStopsWith101AndLosesNoClient) {
  const ClientList list = Clients();
  const auto folder = [&list] {
    auto f = std::make_unique<ClientFolder>(list);
    f->dir.Write(kClientIndexFile, list.Index());
    return f;
  };
  Snapshot finished;
  {
    const auto f = folder();
    ClientSession t(f->dir.path());
    ProgramEntry(t.s, 'C');
    finished = SnapshotOf(f->dir);
  }
  int stops = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("the disk fills at write " + std::to_string(k));
    ASSERT_LT(k, 100) << "the run never ends";
    const auto f = folder();
    const Snapshot before = SnapshotOf(f->dir);
    int stop = 0;
    bool filled = false;
    {
      ClientSession t(f->dir.path());
      t.dos.FillDiskAt(k);
      try {
        ProgramEntry(t.s, 'C');
      } catch (const RunTimeStop& e) {
        stop = e.code;
      }
      filled = !t.dos.DiskFillArmed();
    }
    if (!filled) {
      EXPECT_EQ(stop, 0);
      EXPECT_EQ(SnapshotOf(f->dir), finished);
      break;
    }
    ++stops;
    EXPECT_EQ(stop, dos::kDiskWriteError);
    const Snapshot after = SnapshotOf(f->dir);
    for (const auto& entry : after) {
      if (entry.first != kTempFile) {
        EXPECT_NE(FileIn(before, entry.first), nullptr) << entry.first << " was created";
      }
    }
    EXPECT_EQ(*FileIn(after, "Q-D-RATE.DAT"), *FileIn(before, "Q-D-RATE.DAT"));
    EXPECT_EQ(ClientFilesWhole(f->dir, before, after, finished), "");
  }
  EXPECT_GT(stops, 2);
}

// Another user of a shared data directory, and root's run there. The data
// directory may be written by everyone (and is not sticky); beside it lies a
// directory of root's own with a file no other user may read (the victim).
// Each row lets the user nobody prepare the directory in a child process,
// then runs one of the programs as root, and checks that the victim keeps
// its bytes, owner and mode, the exit code, and what the run said on its
// error output.
struct Shared {
  Layout l;
  std::string victim = l.Outside("victim");
  TempDir work;  // root's: the programs' output, the undo files
  Shared() {
    fs::permissions(l.root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(l.outside, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    l.Write(victim, Bytes{'s', 'e', 'c', 'r', 'e', 't', '\n'});
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  }
  // Runs program with args in the data directory, with keys as its input.
  int Run(const std::string& program, const std::string& args, const std::string& keys = "") const {
    work.Write("keys", keys);
    const std::string line = "cd '" + l.data + "' && '" + program + "' " + args + " <'" + work.File("keys") + "' >'" +
                             work.File("out") + "' 2>'" + work.File("err") + "'";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Said(const char* what = "err") const {
    const Bytes b = work.Read(what);
    return std::string(b.begin(), b.end());
  }
};

struct State {
  Bytes bytes;
  unsigned mode = 0;
  unsigned owner = 0;
  unsigned group = 0;
  bool link = false;
  friend bool operator==(const State&, const State&) = default;
};
State StateOf(const std::string& path) {
  State s;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return s;
  s.link = S_ISLNK(st.st_mode);
  s.mode = st.st_mode & 07777;
  s.owner = st.st_uid;
  s.group = st.st_gid;
  if (!s.link) {
    const int fd = open(path.c_str(), O_RDONLY);
    char buf[65536];
    for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) s.bytes.insert(s.bytes.end(), buf, buf + n);
    if (fd >= 0) close(fd);
  }
  return s;
}

// The user nobody does what attack says in the data directory.
void AsNobody(const std::function<void()>& attack) {
  const ChildEnd end = RunChild(
      [&] {
        try {
          attack();
        } catch (...) {
          return 1;
        }
        return 0;
      },
      10000, true);
  ASSERT_EQ(end.exit_code, 0) << "the other user's preparation failed";
}

void LinkAsNobody(const std::string& target, const std::string& link) {
  AsNobody([&] {
    fs::remove(link);
    fs::create_symlink(target, link);
  });
}

struct SharedRow {
  const char* name;
  std::function<void(Shared&)> prepare;  // as root, with the other user's part in AsNobody
  std::function<int(Shared&)> run;       // root's run: its exit code
  int exit_code;
  const char* says;                                    // on the error output; nullptr: nothing in particular
  std::function<void(const Shared&)> check = nullptr;  // more to check afterwards
};

constexpr const char* kNotFollowed = "who does not own what it points to: not followed";

std::function<int(Shared&)> Korvex(const std::string& args, const std::string& keys = "") {
  return [args, keys](Shared& s) { return s.Run(KORVEX_BINARY, args, keys); };
}

std::function<void(Shared&)> LinkToVictim(const std::string& name, char mode, bool multi_user = false) {
  return [name, mode, multi_user](Shared& s) {
    WriteFixture(s.l, mode, multi_user);
    // The victim is a copy of the data file the link replaces, so that a job
    // would take it for that file.
    if (fs::exists(s.l.Data(name))) fs::copy_file(s.l.Data(name), s.victim, fs::copy_options::overwrite_existing);
    LinkAsNobody(s.victim, s.l.Data(name));
  };
}

std::function<void(const Shared&)> NotALink(const std::string& name) {
  return [name](const Shared& s) {
    const State now = StateOf(s.l.Data(name));
    EXPECT_FALSE(now.link) << name << " is a link";
    EXPECT_FALSE(now.bytes.empty()) << name << " is empty or missing";
  };
}

// A genuine run of mode C in dir with an undo file in root's own directory.
std::string GenuineRun(Shared& s, const std::string& dir) {
  const std::string undo = s.work.File("run.undo");
  const std::string line = "cd '" + dir + "' && '" + std::string(KORVEX_BINARY) + "' --undo-file='" + undo +
                           "' C </dev/null >/dev/null 2>&1";
  EXPECT_EQ(std::system(line.c_str()), 0);
  return undo;
}

// The victim holds a copy of the data file name, as the file to protect.
void VictimIs(const Shared& s, const std::string& name) {
  fs::copy_file(s.l.Data(name), s.victim, fs::copy_options::overwrite_existing);
}

std::vector<SharedRow> SharedRows() {
  static std::string undo;  // of the rows that make one
  return {
      {"CLNT.$$$ planted as a link to root's file", LinkToVictim("clnt.$$$", 'C'), Korvex("C"), 0, nullptr,
       NotALink("M--PRJCT.QDF")},
      {"the client file replaced by a link to root's file", LinkToVictim("M--PRJCT.QDF", 'C'), Korvex("C"), 0,
       kNotFollowed},
      {"the client index replaced by a link to root's file", LinkToVictim("M--PRJCT.QDI", 'C'), Korvex("C"),
       dos::kAccessDenied, kNotFollowed},
      {"the Log entry file replaced by a link to root's file", LinkToVictim("M--WORK.QDF", 'S'), Korvex("S", "yy"),
       dos::kFileNotOpen, kNotFollowed},
      {"korvex-sample --force over a link to root's file", LinkToVictim("M--PRJCT.QDF", 'C'),
       [](Shared& s) { return s.Run(KORVEX_SAMPLE_BINARY, "--force --seed 3 ."); }, 1, kNotFollowed},
      {"korvex-inspect reading the lock owner through a link to root's file", LinkToVictim("TX.LOK", 'C', true),
       [](Shared& s) { return s.Run(KORVEX_INSPECT_BINARY, ".") <= 1 ? 0 : -1; }, 0, kNotFollowed,
       [](const Shared& s) { EXPECT_EQ(s.Said("out").find("secre"), std::string::npos) << s.Said("out"); }},
      {"--directory through another user's link to root's directory",
       [](Shared& s) {
         WriteFixture(s.l, 'C');
         fs::copy_file(s.l.Data("M--PRJCT.QDF"), s.victim, fs::copy_options::overwrite_existing);
         fs::create_symlink("victim", s.l.Outside("M--PRJCT.QDF"));
         fs::copy_file(s.l.Data("Q-D-RATE.DAT"), s.l.Outside("Q-D-RATE.DAT"));
         LinkAsNobody(s.l.outside, s.l.Data("office"));
       },
       Korvex("--directory=office C"), 2, kNotFollowed},
      {"a hard link to root's file as the client file (the kernel may refuse it)",
       [](Shared& s) {
         WriteFixture(s.l, 'C');
         AsNobody([&] {
           fs::remove(s.l.Data("M--PRJCT.QDF"));
           std::error_code ec;
           fs::create_hard_link(s.victim, s.l.Data("M--PRJCT.QDF"), ec);
         });
         if (!fs::exists(s.l.Data("M--PRJCT.QDF")))
           std::printf("  the kernel refused the other user's hard link (fs.protected_hardlinks)\n");
       },
       Korvex("C"), 0, nullptr},
      {"--report=CLNT.$$$ for mode C", [](Shared& s) { WriteFixture(s.l, 'C'), VictimIs(s, "M--PRJCT.QDF"); },
       Korvex("'--report=CLNT.$$$' C"), 2, "a file the job may change",
       [](const Shared& s) {
         EXPECT_EQ(StateOf(s.l.Data("M--PRJCT.QDF")).bytes, StateOf(s.victim).bytes) << "the client file changed";
         EXPECT_FALSE(fs::exists(s.l.Data("CLNT.$$$")));
       }},
      {"--report naming the missing portion file of mode N's month",
       [](Shared& s) {
         WriteFixture(s.l, 'N');
         VictimIs(s, "MAR91NOT.QDF");
         fs::remove(s.l.Data("MAR91NTE.QDF"));
       },
       Korvex("--report=mar91nte.qdf N", "yy\b\b\b\b\b\bMAR 91\r"), 2, "a file of the job",
       [](const Shared& s) {
         EXPECT_EQ(StateOf(s.l.Data("MAR91NOT.QDF")).bytes, StateOf(s.victim).bytes) << "the note file changed";
         EXPECT_FALSE(fs::exists(s.l.Data("MAR91NTE.QDF")));
       }},
      {"an undo file that another user may write",
       [](Shared& s) {
         WriteFixture(s.l, 'C');
         undo = GenuineRun(s, s.l.data);
         VictimIs(s, "M--PRJCT.QDF");
         fs::permissions(undo, fs::perms::all);
       },
       [](Shared& s) { return s.Run(KORVEX_BINARY, "--force --undo='" + undo + "'"); }, 3,
       "an undo file is used only when it is this user's own",
       [](const Shared& s) { EXPECT_EQ(StateOf(s.l.Data("M--PRJCT.QDF")).bytes, StateOf(s.victim).bytes); }},
      {"an undo file of root's own directory given to the shared one",
       [](Shared& s) {
         // The run was in root's directory, where the client file is the victim by now.
         WriteFixture(s.l, 'C');
         fs::copy_file(s.l.Data("M--PRJCT.QDF"), s.l.Outside("M--PRJCT.QDF"));
         fs::copy_file(s.l.Data("Q-D-RATE.DAT"), s.l.Outside("Q-D-RATE.DAT"));
         undo = GenuineRun(s, s.l.outside);
         fs::rename(s.l.Outside("M--PRJCT.QDF"), s.victim);
         fs::create_symlink("victim", s.l.Outside("M--PRJCT.QDF"));
       },
       [](Shared& s) { return s.Run(KORVEX_BINARY, "--force --undo='" + undo + "'"); }, 3,
       "not where their names lead today"},
      {"a data file replaced by a link after a genuine run, then --undo --force",
       [](Shared& s) {
         WriteFixture(s.l, 'C');
         undo = GenuineRun(s, s.l.data);
         LinkAsNobody(s.victim, s.l.Data("M--PRJCT.QDF"));
       },
       [](Shared& s) { return s.Run(KORVEX_BINARY, "--force --undo='" + undo + "'"); }, 0, nullptr,
       NotALink("M--PRJCT.QDF")},
      {"the client file of another user keeps its owner, group and mode, also when put back",
       [](Shared& s) {
         WriteFixture(s.l, 'C');
         ASSERT_EQ(chown(s.l.Data("M--PRJCT.QDF").c_str(), kNobody, kNobody), 0);
         fs::permissions(s.l.Data("M--PRJCT.QDF"), static_cast<fs::perms>(0664));
       },
       [](Shared& s) {
         const State before = StateOf(s.l.Data("M--PRJCT.QDF"));
         undo = s.work.File("own.undo");
         const int code = s.Run(KORVEX_BINARY, "--undo-file='" + undo + "' C");
         const State after = StateOf(s.l.Data("M--PRJCT.QDF"));
         EXPECT_EQ(after.owner, before.owner);
         EXPECT_EQ(after.group, before.group);
         EXPECT_EQ(after.mode, before.mode);
         EXPECT_EQ(s.Run(KORVEX_BINARY, "--undo='" + undo + "'"), 0) << s.Said();
         EXPECT_TRUE(StateOf(s.l.Data("M--PRJCT.QDF")) == before) << "not put back as it was";
         return code;
       },
       0, nullptr},
      // The other way round: the other user runs mode C on root's client
      // file, which everyone may write. Only root may give the new file to
      // root, so it keeps the mode and says that the owner changed.
      {"a run by another user keeps the client file's mode and says that its owner changed",
       [](Shared& s) {
         WriteFixture(s.l, 'C');
         for (const char* name : {"M--PRJCT.QDF", "M--PRJCT.QDI"})
           fs::permissions(s.l.Data(name), static_cast<fs::perms>(0666));
       },
       [](Shared& s) {
         const std::string err = s.l.Data("err.txt");
         // A copy of the program where the other user can reach it: the
         // build folder may lie in a directory only root may enter.
         const std::string program = s.l.Outside("korvex");
         fs::copy_file(KORVEX_BINARY, program);
         fs::permissions(program, static_cast<fs::perms>(0755));
         const ChildEnd end = RunChild(
             [&] {
               const std::string line =
                   "cd '" + s.l.data + "' && '" + program + "' C </dev/null >/dev/null 2>'" + err + "'";
               const int status = std::system(line.c_str());
               return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
             },
             20000, true);
         const State after = StateOf(s.l.Data("M--PRJCT.QDF"));
         EXPECT_EQ(after.mode, 0666u);
         EXPECT_EQ(after.owner, static_cast<unsigned>(kNobody));
         std::ifstream in(err, std::ios::binary);
         const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         EXPECT_NE(text.find("C:M--PRJCT.QDF (" + s.l.Data("M--PRJCT.QDF") + ") changed its owner"), std::string::npos)
             << text;
         EXPECT_NE(text.find("only root may give a file to another user"), std::string::npos) << text;
         return end.exit_code;
       },
       0, nullptr},
  };
}

TEST(HostileDirectories, AnotherUsersLinksAndFilesNeverReachRootsFiles) {
  if (!RunningAsRoot()) GTEST_SKIP() << "these rows need root: another user (nobody) prepares the directory for it";
  for (const SharedRow& row : SharedRows()) {
    SCOPED_TRACE(row.name);
    Shared s;
    row.prepare(s);
    if (::testing::Test::HasFatalFailure()) return;
    const State victim = StateOf(s.victim);
    EXPECT_EQ(row.run(s), row.exit_code) << s.Said();
    const State now = StateOf(s.victim);
    EXPECT_TRUE(now.bytes == victim.bytes) << "the victim's bytes changed";
    EXPECT_EQ(now.mode, victim.mode) << "the victim's mode changed";
    EXPECT_EQ(now.owner, victim.owner) << "the victim's owner changed";
    if (row.says != nullptr) {
      EXPECT_NE(s.Said().find(row.says), std::string::npos) << s.Said();
    }
    if (row.check) row.check(s);
  }
}

}  // namespace
}  // namespace korvex::test
