// Mode C in a real 80x25 terminal: a small client list is sorted, the run
// ends with exit code 0 and a cleared screen, also on a mapped data drive in
// multi-user mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tmux_run.h"
#include "support/client_list.h"
#include "support/settings_file.h"

namespace korvex::test {
namespace {

ClientList SmallList() { return SmallClientList(); }
const std::vector<std::size_t> kSorted = {3, 2, 4, 0, 1};

TEST(ClientsEndToEnd, ModeCSortsASmallClientListAndEndsWithZero) {
  TempDir data;
  SettingsFile{}.WriteTo(data);
  const ClientList list = SmallList();
  data.Write(kClientFile, list.File());
  TmuxRun run(data.path(), {.args = "c"});
  ASSERT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(data.Read(kClientFile), list.File(kSorted));
  EXPECT_EQ(data.Read(kClientIndexFile), list.Index(kSorted));
  EXPECT_EQ(data.Names(), (std::vector<std::string>{"M--PRJCT.QDF", "M--PRJCT.QDI", "Q-D-RATE.DAT"}));
  // Changed: the cleared screen holds only the closing line of standard error.
  const std::vector<std::string> screen = run.Screen();
  EXPECT_EQ(screen.at(0), "korvex C: 5 clients sorted, index rebuilt");
  for (std::size_t row = 1; row < screen.size(); ++row) EXPECT_EQ(screen[row], "") << row;
  EXPECT_EQ(run.SttyAfter(), run.SttyBefore());
}

TEST(ClientsEndToEnd, ModeCRewritesTheClientFileOnAMappedDataDriveInMultiUserMode) {
  TempDir start, data;
  SettingsFile{.data_drive = 'D', .lock_drive = 'C', .multi_user = 1}.WriteTo(start);
  const ClientList list = SmallList();
  data.Write("m--prjct.qdf", list.File());
  TmuxRun run(start.path(), {.args = "C --initials=JD --drive D=" + data.path()});
  ASSERT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(data.Read("m--prjct.qdf"), list.File(kSorted));
  EXPECT_EQ(data.Names(), (std::vector<std::string>{"M--PRJCT.QDI", "m--prjct.qdf"}));
  EXPECT_EQ(start.Names(), std::vector<std::string>{"Q-D-RATE.DAT"});  // the lock is released
}

}  // namespace
}  // namespace korvex::test
