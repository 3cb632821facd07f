#include "clients/rewrite.h"

#include <algorithm>

#include "common/explanation.h"
#include "common/shareable.h"
#include "common/upper_text.h"
#include "locks/lock_files.h"
#include "ui/key_dispatch.h"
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

// Why the client file is written anew, for a report: the clients that the
// new order moves and a torn last record, which the new file leaves out.
void ExplainRewrite(ClientFiles& f, WorkTables& t, changes::FileChanges& explainer) {
  const std::int32_t records = RecordsOf(f.File);
  long moves = 0, first = 0;
  for (std::int32_t j = 1; j < records && j <= static_cast<std::int32_t>(t.SortOrder.size()); ++j) {
    // A slot holds the record number plus 1.
    if (t.SortOrder[static_cast<std::size_t>(j - 1)] == j + 1) continue;
    if (first == 0) first = j;
    ++moves;
  }
  ProblemFacts order;
  order.file = f.File.Name().str();
  order.count = std::max(records - 1, 0);
  order.reason = moves == 0 ? std::string("none of them")
                            : std::to_string(moves) + " of them, the first is record " + std::to_string(first);
  explainer.Explain(WhyOf(ProblemCode::kClientOrder, order));
  std::int64_t bytes = 0;
  if (f.File.SizeInBytes(bytes) != dos::kOk) return;
  const auto torn = static_cast<long>(bytes % static_cast<std::int64_t>(kClientRecordSize));
  if (torn == 0) return;
  ProblemFacts tail;
  tail.file = order.file;
  tail.entry = records;
  tail.reason = std::to_string(torn) + " of " + std::to_string(kClientRecordSize) + " bytes";
  explainer.ExplainAlso(WhyOf(ProblemCode::kTornTail, tail));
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
      if (s.input.AnswerYes)
        AnswerWithoutKey(s, kKeyEnter);
      else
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
  CheckLockHeld(s);
  CloseQuietly(s, f.Index);
  CloseQuietly(s, f.File);
  ReadClientIndex(s, f);
  for (int k = 1; k <= kCopiedEntries; ++k) {
    t.OldIndexCopy[static_cast<std::size_t>(k - 1)] = f.Memory.Entry(k);
    t.NewIndexCopy[static_cast<std::size_t>(k - 1)] = f.Memory.Entry(k);
  }
  // A client file without any record, not even the header, is left as it is.
  if (!FilesOnDisk(s, f, 'C')) {
    s.counts.Sort = ClientSortEnd::kFilesGone;
    s.input.CurrentKey = 0;
    return;
  }
  if (RecordsOf(f.File) == 0) {
    s.counts.Sort = ClientSortEnd::kDone;
    s.input.CurrentKey = 0;
    return;
  }

  const FileName temp = NameOnDrive(s.settings.DataDrive, kTempClientFileName);
  const std::string_view client = s.shell.Names.ClientFile.view();
  s.repairs.Add(ProblemCode::kClientOrder);
  // The creation of the new file and its taking the old one's place say why.
  changes::FileChanges* explainer = Explainer(s);
  if (explainer != nullptr) ExplainRewrite(f, t, *explainer);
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
      if (explainer != nullptr) explainer->EndExplanation();
      return;
    }
    t.NewIndexCopy[static_cast<std::size_t>(j - 1)] = t.OldIndexCopy[static_cast<std::size_t>(r - 1)];
  }

  // The index and the client file change only while this run still holds
  // the lock that guards them.
  CheckLockHeld(s);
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
  CheckLockHeld(s);
  Check(f.Temp.ReplaceByRename(client));
  if (explainer != nullptr) explainer->EndExplanation();
  Check(f.Temp.FlushDirectory());
  s.counts.Sort = ClientSortEnd::kDone;
  s.input.CurrentKey = 0;
}

}  // namespace korvex
