/*
 * Runs the index pass, then sorts and rewrites the client file if it opens again and passes the
 * limits on space and count. One ClientFiles carries the index in memory from pass to pass, and
 * s.counts.Sort keeps how far the job came.
 */
#include "clients/reorganize.h"

#include "clients/index_pass.h"
#include "clients/rewrite.h"
#include "clients/sort_pass.h"
#include "common/real6.h"
#include "ui/status_line.h"

namespace korvex {

namespace {

constexpr double kBytesPerRecord = 800;
constexpr std::int32_t kMostRecords = 4000;

// The temporary file needs room beside the client file: more than 800 bytes
// a record, compared as the data files' reals are.
bool RoomForRewrite(SessionState& s, std::int64_t records) {
  const auto free = s.dos.FreeSpace(s.settings.DataDrive);
  if (!free) return false;
  return Real6(static_cast<double>(*free)) > Real6(static_cast<double>(records) * kBytesPerRecord);
}

}  // namespace

void ReorganizeClientList(SessionState& s) {
  const FileNames& n = s.shell.Names;
  CheckRecordCounts(s.dos, {{n.ClientFile.view(), kClientRecordSize}, {n.ClientIndex.view(), kClientIndexSize}});
  ClientFiles f(s.dos);
  IndexClientFile(s, f);
  f.File.Bind(s.shell.Names.ClientFile.view());
  if (f.File.Open(kClientRecordSize) != dos::kOk) return;
  const std::int64_t records = RecordsOf(f.File);
  ClientSortEnd& end = s.counts.Sort;
  if (!RoomForRewrite(s, records)) {
    end = ClientSortEnd::kNoRoom;
    return;
  }
  // The count includes header record 0, so 4000 records mean 3999 clients, as many as InsertKey
  // has places for.
  if (records > kMostRecords) {
    end = ClientSortEnd::kTooMany;
    return;
  }
  // Set beforehand so that Esc in either pass leaves this result; the rewrite overwrites it when
  // it ends otherwise.
  end = ClientSortEnd::kStopped;
  if (!AlphabetizeClients(s, f, *s.shell.Tables)) return;
  ShowMessage(s, "");
  WriteSortedClientFile(s, f, *s.shell.Tables);
}

}  // namespace korvex
