// Workstations that run the suite's DOS programs in DOSBox, with the shared
// data directory mounted as a drive, beside KORVEX on the host: the lock
// passes between them both ways, DOS create-new is refused while KORVEX
// holds the lock, also when DOSBox read the directory before the lock file
// was there, and DOS reads the records KORVEX has just written. The DOS
// side is tests/e2e/dos; each side waits for what the other leaves.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/dosbox_run.h"
#include "e2e/tmux_run.h"
#include "support/client_list.h"
#include "support/entry_database_builder.h"
#include "support/settings_file.h"

namespace korvex::test {
namespace {

#define SKIP_WITHOUT_DOSBOX() \
  if (const std::string why = DosBoxRun::Unavailable(); !why.empty()) GTEST_SKIP() << why

// Visible events on a loaded machine: DOSBox starts in about a second.
constexpr int kPatience = 30000;

const std::string kFirstQuestion = "Do you wish to proceed with this drastic measure?";
const std::string kSecondQuestion = "ARE YOU SURE you wish to proceed?";
const Bytes kDosOwner = {'W', 'S', '2'};
const Bytes kKorvexOwner = {'J', 'D'};

// Where the lock file lies: on the data drive C, or on a lock drive L of
// its own, another folder, which KORVEX finds through --drive and DOSBox
// mounts as L:.
struct LockPlace {
  const char* name;
  char letter;
};
void PrintTo(const LockPlace& p, std::ostream* os) { *os << p.name; }
const LockPlace kPlaces[] = {{"OnTheDataDrive", 'C'}, {"OnALockDriveOfItsOwn", 'L'}};

// A data directory in multi-user mode, shared by KORVEX (initials JD) and
// a DOSBox workstation.
struct Office {
  TempDir data;
  TempDir own_lock_dir;
  char lock_letter;

  explicit Office(char lock = 'C') : lock_letter(lock) {
    SettingsFile{.data_drive = 'C', .lock_drive = lock, .multi_user = 1}.WriteTo(data);
  }
  const TempDir& LockDir() const { return lock_letter == 'C' ? data : own_lock_dir; }
  std::string LockName() const { return std::string(1, lock_letter) + ":TX.LOK"; }
  std::vector<DosBoxRun::Drive> Drives() const {
    std::vector<DosBoxRun::Drive> drives = {{'C', data.path()}};
    if (lock_letter != 'C') drives.push_back({lock_letter, own_lock_dir.path()});
    return drives;
  }
  TmuxRun::Options Korvex(const std::string& mode) const {
    std::string args = "--initials=JD ";
    if (lock_letter != 'C') args += std::string("--drive ") + lock_letter + "=" + own_lock_dir.path() + " ";
    return {.args = args + mode};
  }
};

class DosBoxLock : public ::testing::TestWithParam<LockPlace> {};

TEST_P(DosBoxLock, KorvexWaitsOnTheOwnerOfALockTakenInDosAndRunsOnceDosDeletesIt) {
  SKIP_WITHOUT_DOSBOX();
  Office office(GetParam().letter);
  const ClientList list = SmallClientList();
  office.data.Write(kClientFile, list.File());
  DosBoxRun dos(office.Drives(), "LOCKHOLD " + office.LockName());
  ASSERT_TRUE(dos.WaitForFile("HELD.MRK", kPatience)) << dos.Result() << dos.Log();
  EXPECT_EQ(office.LockDir().Read("TX.LOK"), kDosOwner);

  TmuxRun run(office.data.path(), office.Korvex("C"));
  ASSERT_TRUE(run.WaitFor("Waiting on WS2 -- press ESC to abort", kPatience));
  EXPECT_EQ(office.data.Read(kClientFile), list.File());
  dos.Marker("GO.MRK");
  ASSERT_EQ(dos.WaitExit(kPatience), 0) << dos.Log();
  EXPECT_EQ(dos.Result(), "FREED");
  ASSERT_EQ(run.WaitExit(kPatience), 0);
  EXPECT_EQ(office.data.Read(kClientFile), list.File({3, 2, 4, 0, 1}));
  EXPECT_FALSE(office.LockDir().Exists("TX.LOK"));
}

// DOSBox keeps a directory's listing once it has read it, and does not see
// files that the host creates later in its directory searches. Its
// create-new asks the host for the name itself, so the lock file KORVEX
// created is found either way; the directory search is only reported.
struct Contender {
  const char* name;
  bool listed_before_the_lock;
};
void PrintTo(const Contender& c, std::ostream* os) { *os << c.name; }
const Contender kContenders[] = {{"StartedWhileKorvexHoldsTheLock", false},
                                 {"ListedTheDirectoryBeforeTheLockExisted", true}};

class DosBoxContender : public ::testing::TestWithParam<std::tuple<LockPlace, Contender>> {};

TEST_P(DosBoxContender, DosCreateNewIsRefusedWhileKorvexHoldsTheLock) {
  SKIP_WITHOUT_DOSBOX();
  const auto [place, contender] = GetParam();
  Office office(place.letter);
  std::unique_ptr<DosBoxRun> dos;
  const auto start_dos = [&] { dos = std::make_unique<DosBoxRun>(office.Drives(), "LOCKTRY " + office.LockName()); };
  if (contender.listed_before_the_lock) {
    start_dos();
    ASSERT_TRUE(dos->WaitForFile("LISTED.MRK", kPatience)) << dos->Result() << dos->Log();
    ASSERT_FALSE(office.LockDir().Exists("TX.LOK"));
  }
  TmuxRun run(office.data.path(), office.Korvex("S"));
  ASSERT_TRUE(run.WaitFor(kFirstQuestion, kPatience));  // the lock is held meanwhile
  ASSERT_EQ(office.LockDir().Read("TX.LOK"), kKorvexOwner);
  if (!contender.listed_before_the_lock) start_dos();
  dos->Marker("GO.MRK");
  ASSERT_EQ(dos->WaitExit(kPatience), 0) << dos->Log();

  // DOS error 50h: the file exists. The owner text is KORVEX's.
  const std::string result = dos->Result();
  EXPECT_TRUE(result.starts_with("REFUSED 50 JD FOUND=")) << result;
  if (const std::size_t found = result.find("FOUND="); found != std::string::npos)
    std::cout << "DOSBox's directory search after create-new: " << result.substr(found) << "\n";
  EXPECT_EQ(office.LockDir().Read("TX.LOK"), kKorvexOwner);
  run.Keys("n");
  EXPECT_EQ(run.WaitExit(kPatience), 0);
  EXPECT_FALSE(office.LockDir().Exists("TX.LOK"));
}

// The files a job writes, and whether it replaces the file (a new file
// renamed over it) or writes its records in place.
struct SharedFile {
  std::string name;
  bool replaced;
};
struct JobCase {
  const char* name;
  const char* mode;
  std::vector<SharedFile> files;
};
void PrintTo(const JobCase& j, std::ostream* os) { *os << j.name; }
const JobCase kJobs[] = {
    {"ModeS", "S", {{"M--WORK.QDF", false}, {"M--JOURN.QDF", false}}},
    {"ModeC", "C", {{std::string(kClientFile), true}, {std::string(kClientIndexFile), false}}},
};

// Entry 1 has a remark link past the remark file and a primary link that
// entry 2 does not return: the job erases both and marks the header.
EntryDatabaseBuilder Damaged() {
  EntryDatabaseBuilder b(3);
  return b.Remark(1, 1, 1).Remark(1, 2, 9).Primary(1, 2).InUse(1).InUse(2).RemarkRecords(2);
}

class DosBoxRecords : public ::testing::TestWithParam<JobCase> {};

TEST_P(DosBoxRecords, DosReadsTheBytesKorvexHasJustWritten) {
  SKIP_WITHOUT_DOSBOX();
  const JobCase& job = GetParam();
  Office office;
  Damaged().WriteTo(office.data, EntryDb::Log);
  Damaged().WriteTo(office.data, EntryDb::Schedule);
  office.data.Write(kClientFile, SmallClientList().File());
  office.data.Write(kClientIndexFile, Bytes(kClientIndexSize, 0));
  std::string command = "COPYWAIT";
  std::vector<Bytes> before;
  for (const SharedFile& f : job.files) {
    command += " C:" + f.name;
    before.push_back(office.data.Read(f.name));
  }

  // DOS opens the files and reads them before KORVEX starts.
  DosBoxRun dos(office.Drives(), command);
  ASSERT_TRUE(dos.WaitForFile("OPENED.MRK", kPatience)) << dos.Result() << dos.Log();
  for (std::size_t i = 0; i < job.files.size(); ++i)
    EXPECT_EQ(dos.Given("B" + std::to_string(i + 1) + ".BIN"), before[i]) << job.files[i].name;

  TmuxRun run(office.data.path(), office.Korvex(job.mode));
  if (std::string(job.mode) == "S") {
    ASSERT_TRUE(run.WaitFor(kFirstQuestion, kPatience));
    run.Keys("y");
    ASSERT_TRUE(run.WaitFor(kSecondQuestion, kPatience));
    run.Keys("y");
  }
  ASSERT_EQ(run.WaitExit(kPatience), 0);
  dos.Marker("GO.MRK");
  ASSERT_EQ(dos.WaitExit(kPatience), 0) << dos.Log();
  EXPECT_EQ(dos.Result(), "COPIED 0" + std::to_string(job.files.size()));

  for (std::size_t i = 0; i < job.files.size(); ++i) {
    const SharedFile& f = job.files[i];
    const std::string n = std::to_string(i + 1);
    const Bytes now = office.data.Read(f.name);
    ASSERT_NE(now, before[i]) << f.name << " was not written";
    EXPECT_EQ(dos.Given("A" + n + ".BIN"), now) << f.name << " opened anew";
    // A handle kept open reads the records written in place; a replaced
    // file it still reads whole, as it was.
    EXPECT_EQ(dos.Given("K" + n + ".BIN"), f.replaced ? before[i] : now) << f.name << " through the kept handle";
  }
}

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}
INSTANTIATE_TEST_SUITE_P(DosBox, DosBoxLock, ::testing::ValuesIn(kPlaces), CaseName<LockPlace>);
INSTANTIATE_TEST_SUITE_P(DosBox, DosBoxContender,
                         ::testing::Combine(::testing::ValuesIn(kPlaces), ::testing::ValuesIn(kContenders)),
                         [](const auto& c) {
                           return std::string(std::get<0>(c.param).name) + "_" + std::get<1>(c.param).name;
                         });
INSTANTIATE_TEST_SUITE_P(DosBox, DosBoxRecords, ::testing::ValuesIn(kJobs), CaseName<JobCase>);

}  // namespace
}  // namespace korvex::test
