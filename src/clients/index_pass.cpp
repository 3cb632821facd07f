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
  // An undo file gets both as they are before this pass touches either.
  f.File.Preserve();
  f.Index.Preserve();
  // The old entries are all computed or cleared below, so an index that
  // cannot be read is no reason to stop: this pass rebuilds it.
  LoadClientIndex(s, f);
  if (f.File.Open(kClientRecordSize) != dos::kOk) {
    s.counts.ClientFile = {FixedText<14>(f.File.Name().view()), f.File.OpenFailure()};
    return;
  }
  s.counts.ClientFileOpened = true;

  std::int32_t records = 0;
  for (std::int32_t r = 0; r < (records = RecordsOf(f.File)); ++r) {
    Check(f.File.Seek(r));
    const bool read = f.File.Read(f.Record) == dos::kOk;
    if (!read) {
      Check(f.File.Seek(r));
      MakeReplacedClientRecord(f.Record);
      Check(f.File.Write(f.Record));
      ++s.counts.Replaced;
    }
    if (r >= 1) {
      if (read) ShowMessage(s, ClientCodeOf(f.Record).view());
      ComputeIndexEntry(f, r);
    }
  }
  Check(f.File.Close());
  s.counts.Clients = std::max(records - 1, 0);

  for (int k = std::max(records, 1); k <= kClientIndexEntries; ++k) f.Memory.SetEntry(k, 0);
  CloseQuietly(s, f.Index);
  Check(f.Index.Create(kClientIndexSize));
  Check(f.Index.Write(f.Memory.Bytes));
  Check(f.Index.Close());
  s.counts.IndexWritten = true;
  MarkShareable(s, s.shell.Names.ClientIndex.view());
}

}  // namespace korvex
