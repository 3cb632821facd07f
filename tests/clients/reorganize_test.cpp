// Mode C on client files built byte by byte, compared byte for byte.
#include "clients/reorganize.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clients/rewrite.h"
#include "clients/work_tables.h"
#include "common/run_time_stop.h"
#include "shell/program.h"
#include "support/client_list.h"

namespace korvex {
namespace {

using test::Bytes;
using test::ClientFolder;
using test::ClientList;
using test::ClientSession;
using test::CuedKeyboard;
using test::kClientFile;
using test::kClientIndexFile;
using test::kTempFile;

using Order = std::vector<std::size_t>;
// The whole folder after a job with a client file: tests compare it with Names() in full, so a
// temporary file left behind fails them just as a missing index does.
const std::vector<std::string> kSettingsAndClientFiles = {"M--PRJCT.QDF", "M--PRJCT.QDI", "Q-D-RATE.DAT"};

// In name order these become places 1, 2, 0 of the list (Adams, Baker, Carter). No record keeps
// its place, so a sort that did nothing cannot pass.
ClientList CarterAdamsBaker() { return ClientList().Add("C001", "Carter").Add("A002", "Adams").Add("B003", "Baker"); }

// n clients whose names come in the reverse of their order: four letters
// that count down, so that the sorted file is the file turned round.
ClientList Countdown(std::size_t n) {
  ClientList list;
  for (std::size_t k = 0; k < n; ++k) {
    // With n = 5 the first client gets v = 5, written in base 26 as AAAF, and the last gets v = 1,
    // AAAB. The names stay distinct below 26^4 clients, and the four letters lie within the seven
    // characters that the sort compares.
    std::size_t v = n - k;
    std::string name(4, 'A');
    for (int p = 3; p >= 0; --p, v /= 26) name[static_cast<std::size_t>(p)] = static_cast<char>('A' + v % 26);
    list.Add("C" + std::to_string(k), name + ", CLIENT");
  }
  return list;
}

// Element k of an Order is the place in the list of the record that goes to place k of the file:
// Reversed(3) is {2, 1, 0}.
Order Reversed(std::size_t n) {
  Order order(n);
  for (std::size_t k = 0; k < n; ++k) order[k] = n - 1 - k;
  return order;
}

// Goes in through the program's entry, so the start-up runs as well. A test that calls a part of
// the job directly has to set up the session itself.
void RunModeC(ClientSession& t) { ProgramEntry(t.s, 'C'); }

TEST(ModeC, AHeaderOnlyFileIsRewrittenWithAnIndexOfZeros) {
  ClientList list;
  ClientFolder f(list);
  // A second name for the same file on disk. Writing the client file in place would keep its link
  // count at 2, while putting a new file under the name brings it down to 1.
  std::filesystem::create_hard_link(f.dir.File(kClientFile), f.dir.File("OLD.LNK"));
  ClientSession t(f.dir.path());
  RunModeC(t);
  EXPECT_EQ(f.dir.Read(kClientFile), list.header);
  EXPECT_EQ(f.dir.Read(kClientIndexFile), Bytes(kClientIndexSize, 0));
  // The header went through the temporary file, which took the file's place.
  EXPECT_EQ(std::filesystem::hard_link_count(f.dir.File(kClientFile)), 1u);
  EXPECT_FALSE(f.dir.Exists(kTempFile));
}

TEST(ModeC, CarterAdamsAndBakerAreWrittenInNameOrderWithTheirEntries) {
  const ClientList list = CarterAdamsBaker();
  ClientFolder f(list);
  f.dir.Write(kClientIndexFile, test::PatternRecord(3));  // an old index, not even a whole record
  ClientSession t(f.dir.path());
  RunModeC(t);
  const Order sorted = {1, 2, 0};
  EXPECT_EQ(f.dir.Read(kClientFile), list.File(sorted));
  EXPECT_EQ(f.dir.Read(kClientIndexFile), list.Index(sorted));
  const Bytes index = f.dir.Read(kClientIndexFile);
  // An entry takes 16 bits, so place p begins at byte 2 * p. Byte 0 holds Adams, the second client
  // added, and byte 4 holds the third place, Carter.
  EXPECT_EQ(GetInt16(index, 0), test::EntryOf(list.records[1]));  // a, b and c
  EXPECT_EQ(GetInt16(index, 4), test::EntryOf(list.records[0]));
  EXPECT_EQ(f.dir.Names(), kSettingsAndClientFiles);
}

// Mode C on five clients in reverse order, with the index they give, after
// fault(dos): the client file and the index it leaves.
struct Reorganized {
  Bytes file, index;
};
Reorganized ReorganizeCountdown(const std::function<void(dos::Dos&)>& fault) {
  const ClientList list = Countdown(5);
  ClientFolder f(list);
  f.dir.Write(kClientIndexFile, list.Index());
  ClientSession t(f.dir.path());
  t.s.settings.DataDrive = 'C';
  BuildFileNames(t.s);
  t.s.shell.Tables = ReserveWorkTables();
  fault(t.dos);
  ReorganizeClientList(t.s);
  EXPECT_FALSE(t.dos.FaultArmed() || t.dos.ReadErrorsArmed());
  return {f.dir.Read(kClientFile), f.dir.Read(kClientIndexFile)};
}

TEST(ModeC, AnUnreadableRecordBecomesAMangledRecordSortedUnderTheAtSign) {
  // The index pass opens and reads the index, opens the client file, asks
  // for its size once and reads record by record: record 3 is the 8th.
  const Reorganized after = ReorganizeCountdown([](dos::Dos& d) { d.InjectFault(5 + 3, 31); });
  ClientList mangled = Countdown(5);
  mangled.records[2] = test::ReplacedRecordBytes();
  const Order sorted = {2, 4, 3, 1, 0};  // the at sign goes before every letter
  EXPECT_EQ(after.file, mangled.File(sorted));
  EXPECT_EQ(after.index, mangled.Index(sorted));
  EXPECT_EQ(GetInt16(after.index, 0), 8960);
}

// A disk error that passes is no reason to give a client up: the read of
// record 3 (the 8th file operation, as above) meets EIO once or twice and
// is tried again; only a third failure makes it a MANGLED record.
TEST(ModeC, AReadThatFailsWithEioIsTriedAgainBeforeTheRecordIsMangled) {
  for (const int failures : {1, 2, 3}) {
    SCOPED_TRACE(failures);
    const Reorganized after = ReorganizeCountdown([&](dos::Dos& d) { d.InjectReadErrors(5 + 3, failures); });
    ClientList expected = Countdown(5);
    Order sorted = Reversed(5);
    if (failures == 3) {
      expected.records[2] = test::ReplacedRecordBytes();
      sorted = {2, 4, 3, 1, 0};
    }
    EXPECT_EQ(after.file, expected.File(sorted));
    EXPECT_EQ(after.index, expected.Index(sorted));
  }
}

TEST(ModeC, UpTo4000RecordsAreSortedAndFromThe4001stOnlyIndexed) {
  for (std::size_t records : {3999, 4000, 4001}) {
    // The limit counts the header as a record: 4000 records are the header and 3999 clients.
    const ClientList list = Countdown(records - 1);
    ClientFolder f(list);
    ClientSession t(f.dir.path());
    RunModeC(t);
    // Past the limit the file keeps its old order, and the index must then follow that order too.
    // An index in sorted order would point at the wrong clients.
    const Order order = records <= 4000 ? Reversed(records - 1) : list.Order();
    EXPECT_EQ(f.dir.Read(kClientFile), list.File(order)) << records;
    EXPECT_EQ(f.dir.Read(kClientIndexFile), list.Index(order)) << records;
    EXPECT_EQ(f.dir.Names(), kSettingsAndClientFiles) << records;
  }
}

TEST(ModeC, TheFreeSpaceMustExceed800BytesARecord) {
  const ClientList list = CarterAdamsBaker();
  struct Case {
    // Three clients and the header make four records, so the border lies at 3200 bytes: exactly
    // 3200 is refused and 3201 is enough. The last case, 2^40, has only zeros in its low 32 bits
    // and would look like a full disk if the value were cut to that width.
    std::uint64_t free;
    bool sorted;
  } cases[] = {{0, false}, {4 * 800 - 1, false}, {4 * 800, false}, {4 * 800 + 1, true}, {1ull << 40, true}};
  for (const Case& c : cases) {
    ClientFolder f(list);
    ClientSession t(f.dir.path());
    t.dos.SetFreeSpace(c.free);
    RunModeC(t);
    const Order order = c.sorted ? Order{1, 2, 0} : list.Order();
    EXPECT_EQ(f.dir.Read(kClientFile), list.File(order)) << c.free;
    EXPECT_EQ(f.dir.Read(kClientIndexFile), list.Index(order)) << c.free;
  }
}

TEST(ModeC, EscAtTheFifthRecordWrittenLeavesTheClientFileAsItWas) {
  const ClientList list = Countdown(8);
  ClientFolder f(list);
  ClientSession t(f.dir.path());
  // The first two keys must not stop the rewrite. Only a key whose character is 27 does, whatever
  // its scan code.
  t.keys.OnMessage("2   Writing", {CuedKeyboard::Char('x')})
      .OnMessage("3   Writing", {CuedKeyboard::Scan(1)})  // a key without a character, with Esc's scan code
      .OnMessage("5   Writing", {CuedKeyboard::Char(27)});
  RunModeC(t);
  EXPECT_TRUE(t.keys.AllMet());
  const Order sorted = Reversed(8);
  // Esc takes effect after the record whose message is showing, so the temporary file holds the
  // header and five clients, the fifth included.
  EXPECT_EQ(f.dir.Read(kTempFile), list.File(Order(sorted.begin(), sorted.begin() + 5)));
  EXPECT_EQ(f.dir.Read(kClientFile), list.File());
  // The client file was not replaced, so the index has to stay in the old file order, although the
  // sort had already finished.
  EXPECT_EQ(f.dir.Read(kClientIndexFile), list.Index());
  // The next run replaces the temporary file it left.
  ClientSession again(f.dir.path());
  RunModeC(again);
  EXPECT_EQ(f.dir.Read(kClientFile), list.File(sorted));
  EXPECT_EQ(f.dir.Names(), kSettingsAndClientFiles);
}

TEST(ModeC, EscDuringTheSortPassEndsTheJobAfterTheIndexPass) {
  const ClientList list = Countdown(6);
  ClientFolder f(list);
  ClientSession t(f.dir.path(), true);
  t.keys.OnMessage("Alphabetizing 6 records ...1", {CuedKeyboard::Char('q')})
      .OnMessage("Alphabetizing 6 records ...2", {CuedKeyboard::Scan(59)})  // F1 is no service here
      .OnMessage("Alphabetizing 6 records ...4", {CuedKeyboard::Char(27)});
  RunModeC(t);
  EXPECT_TRUE(t.keys.AllMet());
  const auto messages = t.Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Alphabetizing 6 records ...5"), 0);
  EXPECT_EQ(f.dir.Read(kClientFile), list.File());
  EXPECT_EQ(f.dir.Read(kClientIndexFile), list.Index());
  // The rewrite had not begun, so there is no temporary file, unlike after an Esc during the
  // writing.
  EXPECT_EQ(f.dir.Names(), kSettingsAndClientFiles);
}

TEST(ModeC, AClientFileGoneBeforeTheRewriteIsReportedAndEndsTheJob) {
  const ClientList list = CarterAdamsBaker();
  const std::string message = "M--PRJCT files not on disk -- press <\xC4\xD9";
  // Enter, Esc, F6 and F10 each answer the message, and each leads to the same end.
  for (const console::Key answer :
       {CuedKeyboard::Char(13), CuedKeyboard::Char(27), CuedKeyboard::Scan(64), CuedKeyboard::Scan(68)}) {
    ClientFolder f(list);
    ClientSession t(f.dir.path(), true);
    // The file is removed while the last message of the sort pass is showing: the index pass has
    // read it by then, and the rewrite has yet to open it again.
    t.keys.OnMessage("Alphabetizing 3 records ...3", {}, [&] { std::filesystem::remove(f.dir.File(kClientFile)); })
        .OnMessage(message, {CuedKeyboard::Char('y'), CuedKeyboard::Scan(72), answer});  // Y and Up do not answer
    RunModeC(t);
    EXPECT_TRUE(t.keys.AllMet());
    EXPECT_FALSE(t.keys.HasKey());  // the answer was the last key taken
    // The bell counts as a column, so the echo of Y stands one further on.
    const std::vector<std::string> expected = {"",
                                               "C001",
                                               "A002",
                                               "B003",
                                               "Alphabetizing 3 records ...1",
                                               "Alphabetizing 3 records ...2",
                                               "Alphabetizing 3 records ...3",
                                               "",
                                               message,
                                               message + " Y",
                                               ""};
    EXPECT_EQ(t.Messages(), expected);
    // The frame that first shows the message rings the bell.
    const auto shown = std::find_if(t.display.frames.begin(), t.display.frames.end(),
                                    [&](const auto& frame) { return frame.rows[24].rfind(message, 0) == 0; });
    // This check must stop the test when it fails, because the next line reads through the
    // iterator.
    ASSERT_NE(shown, t.display.frames.end());
    EXPECT_EQ(shown->bells, 1);
    // The index pass had finished before the file went, so its result stays on disk in file order.
    EXPECT_EQ(f.dir.Read(kClientIndexFile), list.Index());
    EXPECT_EQ(f.dir.Names(), (std::vector<std::string>{"M--PRJCT.QDI", "Q-D-RATE.DAT"}));
  }
}

TEST(FilesOnDisk, OnlyTheLetterCInEitherCaseTestsTheClientFile) {
  ClientFolder f;  // no client file
  ClientSession t(f.dir.path());
  t.s.settings.DataDrive = 'C';
  BuildFileNames(t.s);
  ClientFiles files(t.dos);
  // Armed for the very next file operation. That it is still armed after the call with N shows
  // that the call did not go to the disk at all.
  t.dos.InjectFault(1, 31);  // any file operation would meet it
  EXPECT_TRUE(FilesOnDisk(t.s, files, 'N'));
  EXPECT_TRUE(t.dos.FaultArmed());
  // Takes the fault away, so that the next call meets the missing file itself and not an injected
  // error.
  t.dos.InjectFault(0, 0);
  t.keys.OnMessage("M--PRJCT files not on disk", {CuedKeyboard::Char(13)});
  EXPECT_FALSE(FilesOnDisk(t.s, files, 'c'));
  EXPECT_TRUE(t.keys.AllMet());
  // The Enter that answered the message is used up and not left as the current key for the caller.
  EXPECT_EQ(t.s.input.CurrentKey, 0);
  f.dir.Write(kClientFile, test::PatternRecord(1));
  EXPECT_TRUE(FilesOnDisk(t.s, files, 'c'));
  EXPECT_TRUE(files.File.IsOpen());  // the rewrite reads through it
}

TEST(ModeC, AShortOrEmptyClientIndexCountsAsMissing) {
  const ClientList list = CarterAdamsBaker();
  for (std::size_t size : {0, 1, 100, 16359}) {
    ClientFolder f(list);
    // The filler is not zero, so a byte carried over from the old index would show up in the
    // comparison below.
    f.dir.Write(kClientIndexFile, Bytes(size, 0x5A));
    ClientSession t(f.dir.path());
    RunModeC(t);
    EXPECT_EQ(f.dir.Read(kClientFile), list.File({1, 2, 0})) << size;
    EXPECT_EQ(f.dir.Read(kClientIndexFile), list.Index({1, 2, 0})) << size;
  }
}

TEST(ModeC, WithoutAClientFileNothingIsTouched) {
  ClientFolder f;
  f.dir.Write(kClientIndexFile, test::PatternRecord(9));
  ClientSession t(f.dir.path());
  RunModeC(t);
  // The old index is not even cleared here, whereas a client file with no clients in it gets an
  // index of zeros.
  EXPECT_EQ(f.dir.Read(kClientIndexFile), test::PatternRecord(9));
  EXPECT_EQ(f.dir.Names(), (std::vector<std::string>{"M--PRJCT.QDI", "Q-D-RATE.DAT"}));
}

TEST(ModeC, AFileWithoutAnyRecordIsIndexedButNotReplaced) {
  // Neither size holds one whole record, so there is no header to carry over. The file keeps its
  // bytes, and only the index is written.
  for (std::size_t size : {0, 1157}) {  // empty, or a torn header
    ClientFolder f(Bytes(size, 0x33));
    ClientSession t(f.dir.path());
    RunModeC(t);
    EXPECT_EQ(f.dir.Read(kClientFile), Bytes(size, 0x33)) << size;
    EXPECT_EQ(f.dir.Read(kClientIndexFile), Bytes(kClientIndexSize, 0)) << size;
    EXPECT_EQ(f.dir.Names(), kSettingsAndClientFiles) << size;
  }
}

TEST(ModeC, ATornLastRecordIsNeitherIndexedNorCarried) {
  const ClientList list = CarterAdamsBaker();
  Bytes file = list.File();
  // Records are counted whole, so these 500 bytes make no fourth client. They are gone after the
  // rewrite, since the new file ends with Carter.
  const Bytes torn(500, 'Z');
  file.insert(file.end(), torn.begin(), torn.end());
  ClientFolder f(file);
  ClientSession t(f.dir.path());
  RunModeC(t);
  EXPECT_EQ(f.dir.Read(kClientFile), list.File({1, 2, 0}));
  EXPECT_EQ(f.dir.Read(kClientIndexFile), list.Index({1, 2, 0}));
}

TEST(ModeC, TheClientFileKeepsItsNameAndAnOldTemporaryFileIsReplaced) {
  const ClientList list = CarterAdamsBaker();
  ClientFolder f;
  f.dir.Write("m--prjct.qdf", list.File());
  // Five records long, against the four that the job writes. If the old file were only written
  // over and not cut, its fifth record would remain at the end of the client file.
  f.dir.Write("Clnt.$$$", Bytes(5 * kClientRecordSize, 1));
  ClientSession t(f.dir.path());
  RunModeC(t);
  EXPECT_EQ(f.dir.Read("m--prjct.qdf"), list.File({1, 2, 0}));
  // The client file keeps its lower-case name, which puts it last in the listing: capitals sort
  // before small letters.
  EXPECT_EQ(f.dir.Names(), (std::vector<std::string>{"M--PRJCT.QDI", "Q-D-RATE.DAT", "m--prjct.qdf"}));
}

TEST(ModeC, AClientFileThatIsASymbolicLinkIsReplacedWhereTheLinkPoints) {
  namespace fs = std::filesystem;
  const ClientList list = CarterAdamsBaker();
  ClientFolder f;
  fs::create_directory(f.dir.File("store"));
  f.dir.Write("store/clients.qdf", list.File());
  fs::create_symlink("store/clients.qdf", f.dir.File(kClientFile));
  ClientSession t(f.dir.path());
  RunModeC(t);
  // Renaming the new file over the link itself would turn the link into a plain file and leave the
  // file in the store in its old order.
  EXPECT_TRUE(fs::is_symlink(f.dir.File(kClientFile)));
  EXPECT_EQ(f.dir.Read("store/clients.qdf"), list.File({1, 2, 0}));
  EXPECT_FALSE(f.dir.Exists(kTempFile));
  // The temporary file must be gone from both folders, the one with the link and the one it points
  // to.
  EXPECT_FALSE(f.dir.Exists("store/CLNT.$$$"));
}

TEST(ModeC, TheMessagesOfThePassesFrameByFrame) {
  const ClientList list = CarterAdamsBaker();
  ClientFolder f(list);
  ClientSession t(f.dir.path(), true);
  RunModeC(t);
  // The codes come in file order, since the index pass runs before the sort. The names come in
  // sorted order, each numbered by its new place.
  const std::vector<std::string> expected = {
      "",  // the cleared screen
      "C001",
      "A002",
      "B003",  // the index pass shows the codes
      "Alphabetizing 3 records ...1",
      "Alphabetizing 3 records ...2",
      "Alphabetizing 3 records ...3",
      "",  // cleared before the rewrite
      "1   Writing Adams",
      "2   Writing Baker",
      "3   Writing Carter",
      "",  // the end of the run
  };
  EXPECT_EQ(t.Messages(), expected);
  for (const auto& frame : t.display.frames) {
    std::string row = frame.rows[24];
    // On a row of blanks the search finds nothing and returns npos. Adding 1 wraps that to 0, so
    // the whole row is erased and the frame is skipped as empty.
    row.erase(row.find_last_not_of(' ') + 1);
    if (row.empty()) continue;
    // Each message in reverse colours over the 79 columns, on a screen that
    // names the job on its top row.
    EXPECT_EQ(frame.rows[0].substr(0, 30), "Indexing and Alphabetizing... ") << row;
    for (int col = 0; col < 79; ++col) EXPECT_EQ(frame.bottom_attrs[static_cast<std::size_t>(col)], 0x71) << row;
  }
}

}  // namespace
}  // namespace korvex
