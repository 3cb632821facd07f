#include "clients/index_pass.h"

#include <algorithm>

#include "common/shareable.h"
#include "ui/status_line.h"

namespace korvex {

void ComputeIndexEntry(ClientFiles& f, int k) { f.Memory.SetEntry(k, IndexEntryOf(f.Record)); }

void IndexClientFile(SessionState& s, ClientFiles& f) {
  s.con.ClearWindow();
  s.con.Write("Indexing and Alphabetizing... \r\n");
  CloseQuietly(s, f.Index);
  CloseQuietly(s, f.File);
  f.Index.Bind(s.shell.Names.ClientIndex.view());
  f.File.Bind(s.shell.Names.ClientFile.view());
  // The old entries are all computed or cleared below, so an index that
  // cannot be read is no reason to stop: this pass rebuilds it.
  LoadClientIndex(s, f);
  if (f.File.Open(kClientRecordSize) != dos::kOk) return;

  std::int32_t records = 0;
  for (std::int32_t r = 0; r < (records = RecordsOf(f.File)); ++r) {
    Check(f.File.Seek(r));
    const bool read = f.File.Read(f.Record) == dos::kOk;
    if (!read) {
      Check(f.File.Seek(r));
      MakeReplacedClientRecord(f.Record);
      Check(f.File.Write(f.Record));
    }
    if (r >= 1) {
      if (read) ShowMessage(s, ClientCodeOf(f.Record).view());
      ComputeIndexEntry(f, r);
    }
  }
  Check(f.File.Close());

  for (int k = std::max(records, 1); k <= kClientIndexEntries; ++k) f.Memory.SetEntry(k, 0);
  // The index is written over its old record and then cut to that one
  // record, so that it holds its old record or its new one at every moment:
  // a run ended between creating it anew and writing it would leave it
  // empty. Only an index that is not there is created.
  CloseQuietly(s, f.Index);
  if (f.Index.Open(kClientIndexSize) != dos::kOk) Check(f.Index.Create(kClientIndexSize));
  Check(f.Index.Seek(0));
  Check(f.Index.Write(f.Memory.Bytes));
  Check(f.Index.Truncate(1));
  Check(f.Index.Close());
  MarkShareable(s, s.shell.Names.ClientIndex.view());
}

}  // namespace korvex
