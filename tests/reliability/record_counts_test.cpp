// Files with more records than the formats' 32-bit counts: sparse files of
// 2^31 + 5 records, which a 32-bit count would take for a negative number.
// The job stops before its first change with error 13 and a line that names
// the file, its bytes and its records; no file is changed or created.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "clients/client_record.h"
#include "common/run_time_stop.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "dos/dos.h"
#include "notes/note_files.h"
#include "schedule/entry_database.h"
#include "shell/program.h"
#include "support/client_list.h"
#include "support/entry_database_builder.h"
#include "support/note_month_files.h"
#include "support/settings_file.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kRecords = (std::int64_t{1} << 31) + 5;

// What a file holds, as far as a test can compare a sparse file of many
// gigabytes: its size, its first 64 KiB and when it was last changed.
struct Look {
  std::uintmax_t size = 0;
  std::string head;
  std::int64_t changed_ns = 0;
  friend bool operator==(const Look&, const Look&) = default;
};

std::map<std::string, Look> LookAt(const TempDir& dir) {
  std::map<std::string, Look> out;
  for (const std::string& name : dir.Names()) {
    Look& l = out[name];
    l.size = fs::file_size(dir.File(name));
    std::ifstream in(dir.File(name), std::ios::binary);
    l.head.resize(65536);
    in.read(l.head.data(), static_cast<std::streamsize>(l.head.size()));
    l.head.resize(static_cast<std::size_t>(in.gcount()));
    struct stat st {};
    stat(dir.File(name).c_str(), &st);
    l.changed_ns = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  }
  return out;
}

std::int16_t Link(int record) { return static_cast<std::int16_t>(record + 1); }

// Damage that each job would repair at once, so that a job that went on
// would change its files.
void WriteDamagedData(const TempDir& dir) {
  SettingsFile{}.WriteTo(dir);
  EntryDatabaseBuilder b(5);
  b.Primary(1, Link(3)).Remark(1, 1, 3).Primary(4, 200).InUse(1).InUse(4).RemarkRecords(1);
  b.WriteTo(dir, EntryDb::Log);
  b.WriteTo(dir, EntryDb::Schedule);
  const ClientList clients = SmallClientList();
  dir.Write(kClientFile, clients.File());
  dir.Write(kClientIndexFile, clients.Index());
  NoteMonthFiles m(4, 3);
  m.Note(1, {1, 4, 3, -2}).Note(2, {2, 9});
  dir.Write("MAR91NOT.QDF", m.note);
  dir.Write("MAR91NOT.QDI", m.index);
  dir.Write("MAR91NTE.QDF", m.portion);
}

TEST(RecordCounts, AFileOfMoreThan2To31RecordsStopsTheJobBeforeItChangesAnything) {
  struct Case {
    char mode;
    const char* keys;
    const char* file;
    std::size_t record_size;
  } const cases[] = {
      {'C', "", "M--PRJCT.QDF", kClientRecordSize},     // 2.5 TB
      {'S', "yy", "M--WORK.QDF", kEntryRecordSize},     // the Log entry file, 255 GB
      {'S', "yy", "APPTMMO.QDF", kRemarkRecordSize},    // the Schedule remark file, after the Log's
      {'N', "yy\r", "MAR91NTE.QDF", kNotePortionSize},  // a month's portion file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    WriteDamagedData(dir);
    const std::int64_t bytes = kRecords * static_cast<std::int64_t>(c.record_size);
    fs::resize_file(dir.File(c.file), static_cast<std::uintmax_t>(bytes));  // sparse: no block is written
    const auto before = LookAt(dir);

    dos::Dos dos(dir.path());
    dos.SetToday(dos::Date{1991, 3, 15});
    console::ScriptedKeyboard keys;
    console::Console con(keys);
    SessionState s(dos, con);
    keys.Type(c.keys);
    try {
      ProgramEntry(s, c.mode);
      ADD_FAILURE() << "no stop";
    } catch (const RunTimeStop& stop) {
      EXPECT_EQ(stop.code, 13);
      EXPECT_EQ(StopLine(dos, stop), "korvex: C:" + std::string(c.file) + " (" + dir.File(c.file) +
                                         "): size: invalid data (" + std::to_string(bytes) + " bytes, " +
                                         std::to_string(kRecords) + " records of " + std::to_string(c.record_size) +
                                         " bytes; at most 2147483647 fit)");
    }
    EXPECT_FALSE(dos.DataChanged());
    EXPECT_TRUE(LookAt(dir) == before);
  }
}

}  // namespace
}  // namespace korvex::test
