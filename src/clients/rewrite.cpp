#include "clients/rewrite.h"

#include <algorithm>

#include "common/shareable.h"
#include "common/upper_text.h"
#include "ui/keys.h"
#include "ui/status_line.h"

namespace korvex {

namespace {

constexpr int kCopiedEntries = 4000;

// Closes and opens the client index again and reads it; here, after the
// index pass wrote it, a failure stops the run before the client file is
// replaced.
void ReadClientIndex(SessionState& s, ClientFiles& f) {
  CloseQuietly(s, f.Index);
  f.Index.Bind(s.shell.Names.ClientIndex.view());
  Check(f.Index.Open(kClientIndexSize));
  Check(f.Index.Read(f.Memory.Bytes));
}

}  // namespace

void SaveClientIndex(ClientFiles& f) {
  Check(f.Index.Seek(0));
  Check(f.Index.Write(f.Memory.Bytes));
}

bool FilesOnDisk(SessionState& s, ClientFiles& f, char letter) {
  s.input.CurrentKey = 0;
  const int row = s.con.CursorRow();
  bool ok = true;
  if (UpperChar(letter) == 'C') {
    CloseQuietly(s, f.File);
    f.File.Bind(s.shell.Names.ClientFile.view());
    ok = f.File.Open(kClientRecordSize) == dos::kOk;
    if (!ok) {
      FixedText<80> message("\a");
      message.Append(s.shell.Names.ClientFile.view().substr(2, 8));
      message.Append(" files not on disk -- press <\xC4\xD9");
      ShowMessage(s, message.view());
      WaitForKey(s, kKeyEnter, kKeyEsc, kKeyDone, 0, 0);
      s.con.MoveCursor(1, row + 1);
      s.input.CurrentKey = kKeyEsc;
    }
  }
  const bool there = s.input.CurrentKey != kKeyEsc;
  s.input.CurrentKey = 0;
  return there;
}

void WriteSortedClientFile(SessionState& s, ClientFiles& f, WorkTables& t) {
  CloseQuietly(s, f.Index);
  CloseQuietly(s, f.File);
  ReadClientIndex(s, f);
  for (int k = 1; k <= kCopiedEntries; ++k) {
    t.OldIndexCopy[static_cast<std::size_t>(k - 1)] = f.Memory.Entry(k);
    t.NewIndexCopy[static_cast<std::size_t>(k - 1)] = f.Memory.Entry(k);
  }
  // A client file without any record, not even the header, is left as it is.
  if (!FilesOnDisk(s, f, 'C') || RecordsOf(f.File) == 0) {
    s.input.CurrentKey = 0;
    return;
  }

  const FileName temp = NameOnDrive(s.settings.DataDrive, kTempClientFileName);
  const std::string_view client = s.shell.Names.ClientFile.view();
  f.Temp.Bind(temp.view());
  Check(f.Temp.CreateBeside(client, kClientRecordSize));
  Check(f.File.Seek(0));
  Check(f.File.Read(f.Record));
  Check(f.Temp.Write(f.Record));
  for (int j = 1; j <= static_cast<int>(t.SortOrder.size()) && t.SortOrder[static_cast<std::size_t>(j - 1)] != 0; ++j) {
    const int r = t.SortOrder[static_cast<std::size_t>(j - 1)] - 1;
    Check(f.File.Seek(r));
    Check(f.File.Read(f.Record));
    FixedText<80> message;
    AppendNumber(message, j);
    message.Append("   Writing ");
    message.Append(ClientNameOf(f.Record).view());
    ShowMessage(s, message.view());
    Check(f.Temp.Write(f.Record));
    // The temporary file stays as far as it was written; nothing else changed.
    if (EscPressed(s)) {
      s.input.CurrentKey = 0;
      return;
    }
    t.NewIndexCopy[static_cast<std::size_t>(j - 1)] = t.OldIndexCopy[static_cast<std::size_t>(r - 1)];
  }

  ReadClientIndex(s, f);
  for (int k = 1; k <= kCopiedEntries; ++k) f.Memory.SetEntry(k, t.NewIndexCopy[static_cast<std::size_t>(k - 1)]);
  SaveClientIndex(f);
  // The index that belongs to the sorted file is on the disk before the
  // file takes its place.
  Check(f.Index.Flush());
  Check(f.Index.Close());
  Check(f.File.Close());
  // The sorted file reaches the disk before it takes the client file's place,
  // and the rename over the old file is one step: at every moment the client
  // file holds every client, in the old order or the new.
  Check(f.Temp.Flush());
  Check(f.Temp.Close());
  MarkShareable(s, temp.view());
  Check(f.Temp.ReplaceByRename(client));
  Check(f.Temp.FlushDirectory());
  s.input.CurrentKey = 0;
}

}  // namespace korvex
