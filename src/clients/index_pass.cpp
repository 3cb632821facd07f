#include "clients/index_pass.h"

#include <algorithm>
#include <memory>

#include "common/explanation.h"
#include "common/shareable.h"
#include "locks/lock_files.h"
#include "ui/status_line.h"

namespace korvex {

namespace {

// The rebuilt index takes the place of the old one so that a run ended at
// any point leaves the old index or the new one, never an empty or a short
// one: it is written over the old record and the file is then cut behind
// it. An index that is not there yet is written beside it under a name of
// its own and renamed into place. Either way it reaches the disk before the
// lock is given back.
void SaveRebuiltIndex(SessionState& s, ClientFiles& f) {
  const std::string_view index = s.shell.Names.ClientIndex.view();
  const IoResult opened = f.Index.Open(kClientIndexSize);
  if (opened != dos::kFileNotFound) {
    Check(opened);
    Check(f.Index.Write(f.Memory.Bytes));
    Check(f.Index.Truncate());
    Check(f.Index.Flush());
    Check(f.Index.Close());
    return;
  }
  // The name is there but cannot be opened: a link to nothing, which is
  // refused as a create through it would be.
  if (s.dos.Resolve(index).exists) {
    s.dos.NoteFailure("create", index, dos::kPathNotFound);
    Check(dos::kPathNotFound);
  }
  const FileName temp = NameOnDrive(s.settings.DataDrive, kTempClientIndexName);
  f.Index.Bind(temp.view());
  Check(f.Index.CreateBeside(index, kClientIndexSize));
  Check(f.Index.Write(f.Memory.Bytes));
  Check(f.Index.Flush());
  Check(f.Index.Close());
  Check(f.Index.ReplaceByRename(index));
  Check(f.Index.FlushDirectory());
}

}  // namespace

void ComputeIndexEntry(ClientFiles& f, std::int64_t k) { f.Memory.SetEntry(k, IndexEntryOf(f.Record)); }

void IndexClientFile(SessionState& s, ClientFiles& f) {
  CheckLockHeld(s);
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
  // A report tells how many entries the rebuilt index changes.
  changes::FileChanges* explainer = Explainer(s);
  std::unique_ptr<ClientIndex> old;
  if (explainer != nullptr) old = std::make_unique<ClientIndex>(f.Memory);

  std::int64_t records = 0;
  for (std::int64_t r = 0; r < (records = RecordsOf(f.File)); ++r) {
    Check(f.File.Seek(r));
    const bool read = f.File.Read(f.Record) == dos::kOk;
    if (!read) {
      s.repairs.Add(ProblemCode::kClientRecordReplaced);
      if (explainer != nullptr) {
        ProblemFacts facts;
        facts.file = f.File.Name().str();
        facts.entry = r;
        explainer->Explain(WhyOf(ProblemCode::kClientRecordReplaced, facts));
      }
      Check(f.File.Seek(r));
      MakeReplacedClientRecord(f.Record);
      Check(f.File.Write(f.Record));
      if (explainer != nullptr) explainer->EndExplanation();
      ++s.counts.Replaced;
    }
    if (r >= 1) {
      if (read) ShowMessage(s, ClientCodeOf(f.Record).view());
      ComputeIndexEntry(f, r);
    }
  }
  Check(f.File.Close());
  s.counts.Clients = static_cast<std::int32_t>(std::max<std::int64_t>(records - 1, 0));

  for (std::int64_t k = std::max<std::int64_t>(records, 1); k <= kClientIndexEntries; ++k) f.Memory.SetEntry(k, 0);
  s.repairs.Add(ProblemCode::kClientIndex);
  if (explainer != nullptr) {
    long stale = 0;
    for (int k = 1; k <= kClientIndexEntries; ++k) stale += old->Entry(k) != f.Memory.Entry(k);
    ProblemFacts facts;
    facts.file = f.Index.Name().str();
    facts.count = std::max<std::int64_t>(records - 1, 0);
    facts.reason = Counted(stale, "entry", "entries");
    explainer->Explain(WhyOf(ProblemCode::kClientIndex, facts));
  }
  CloseQuietly(s, f.Index);
  SaveRebuiltIndex(s, f);
  if (explainer != nullptr) explainer->EndExplanation();
  s.counts.IndexWritten = true;
  MarkShareable(s, s.shell.Names.ClientIndex.view());
}

}  // namespace korvex
