/*
 * Turns the state of an ended run into the lines for standard error and the exit bits.
 * SummarizeRun copies what is needed out of the session; ClosingLines and ExitBits then read
 * nothing but the summary. SummarizeRun reads Mode and Yes but does not set them, nor ModeWord,
 * DryRun, WaitSeconds and FilesIncomplete, so the caller has to fill those in. JobLine settles on
 * at most one message for the job, and the small helpers above it build the pieces of that
 * message.
 */
#include "shell/closing_line.h"

#include "clients/client_files.h"
#include "dos/dos.h"
#include "notes/reindex.h"
#include "schedule/reindex.h"

namespace korvex {

namespace {

// Only 1 takes the singular, so zero reads "0 links".
std::string Count(std::int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Links(std::int32_t n) { return Count(n, "link", "links"); }

// "30 in C:M--WORK.QDF, 20 in C:M--JOURN.QDF" for the passes that began.
std::string ByEntryFile(const JobCounts& c) {
  std::string t;
  for (int p = 0; p < 2; ++p) {
    const EntryPassCount& pass = c.EntryPasses[static_cast<std::size_t>(p)];
    // An empty entry file name marks a pass that never began. A pass that began and erased nothing
    // is still named, with 0.
    if (pass.EntryFile.empty()) continue;
    if (!t.empty()) t += ", ";
    t += std::to_string(pass.Erased) + " in " + pass.EntryFile.str();
  }
  return t;
}

// ": 10 no record, 14 primary not returned; 4 of them broke during the run;
// 8 left for another run": the links erased by problem, in the table's
// order and words, those of them that held when the run began (known only
// when the run explained its changes), and with --yes what another run
// would erase.
std::string ByProblem(const RunSummary& r) {
  std::string t;
  for (const ProblemKind& kind : ProblemTable()) {
    // Only the problems that this run's mode repairs are looked up. The code kEntriesReindexed is
    // left out, so it does not show up among the erased links.
    if (kind.code == ProblemCode::kNone || kind.repaired_by != r.Mode || kind.code == ProblemCode::kEntriesReindexed)
      continue;
    const std::int32_t n = r.Repairs.Of(kind.code);
    if (n == 0) continue;
    t += (t.empty() ? ": " : ", ") + std::to_string(n) + " " + std::string(kind.summary);
  }
  if (r.Repairs.Cascades > 0) t += "; " + std::to_string(r.Repairs.Cascades) + " of them broke during the run";
  if (r.Yes && r.LinksLeft > 0) t += "; " + std::to_string(r.LinksLeft) + " left for another run";
  return t;
}

std::string NotOpened(const RunSummary& r) {
  std::string t = r.NotOpened + " cannot be opened: " + dos::ErrorText(r.NotOpenedError);
  if (!r.NotOpenedPath.empty()) t += " (" + r.NotOpenedPath + ")";
  return t;
}

// What the job did when it ran to its end, or why it did nothing; empty
// when there is nothing to say.
std::string JobLine(const RunSummary& r) {
  const JobCounts& c = r.Counts;
  const std::string job = "korvex " + std::string(1, r.Mode) + ": ";
  // The reasons that kept a job from being done are tested before the modes, because the branches
  // below judge by the job's counts and could return an empty line, or a wrong one, for a job that
  // never started.
  if (r.SettingsMissing) return "korvex: no job ran: " + NotOpened(r);
  if (r.LockBusy) {
    const std::string owner = r.LockOwner.empty() ? "an owner that cannot be read" : r.LockOwner;
    return "korvex: no job ran: lock held by " + owner +
           (r.LockGaveUp ? ", gave up after " + std::to_string(r.WaitSeconds) + " s" : ", given up with Esc");
  }
  if (c.Refused) return job + "nothing done: not confirmed";
  if (r.Mode == 'S') {
    // Both passes must have run before the text below may say that neither entry file has a broken
    // link. A normal end with fewer passes therefore gives no line.
    if (c.Passes < 2 && r.End.how == RunEnd::How::kNormal) return {};
    const std::int32_t erased = c.LinksErased();
    // A run that was stopped speaks only of what it had already erased. With nothing erased it
    // stays silent, since "no broken link" would claim more than the run looked at.
    if (r.End.how != RunEnd::How::kNormal)
      return erased == 0 ? std::string()
                         : job + Links(erased) + " erased before the stop (" + ByEntryFile(c) + ")" + ByProblem(r);
    if (erased == 0)
      return job + "no broken link in " + c.EntryPasses[0].EntryFile.str() + " or " + c.EntryPasses[1].EntryFile.str();
    return job + Links(erased) + " erased (" + ByEntryFile(c) + ")" + ByProblem(r);
  }
  if (r.Mode == 'N') {
    // While no month is set there is nothing to name, so the line stays empty; the missing note
    // files come next, before any count is read.
    if (c.Month.empty()) return {};
    if (!c.MonthFilesOpened)
      return "korvex: no job ran: the note files of " + c.Month.str() + " are not all there: " + NotOpened(r);
    if (r.End.how != RunEnd::How::kNormal)
      return c.PortionLinksErased == 0 ? std::string()
                                       : job + Links(c.PortionLinksErased) + " erased in " + c.Month.str() +
                                             " before the stop" + ByProblem(r);
    if (c.PortionLinksErased == 0) return job + "no broken link in " + c.Month.str();
    return job + Links(c.PortionLinksErased) + " erased in " + c.Month.str() + ByProblem(r);
  }
  if (r.Mode == 'C') {
    if (!c.ClientFileOpened) return r.NotOpened.empty() ? std::string() : "korvex: no job ran: " + NotOpened(r);
    // The index must have been written and the run ended normally, because the texts below, one
    // for each way the sort ended, all say that the index was rebuilt.
    if (r.End.how != RunEnd::How::kNormal || !c.IndexWritten) return {};
    std::string t = job;
    const std::string clients = Count(c.Clients, "client", "clients");
    switch (c.Sort) {
      case ClientSortEnd::kDone: t += clients + " sorted, index rebuilt"; break;
      case ClientSortEnd::kNoRoom: t += "index rebuilt from " + clients + "; not sorted: not enough free space"; break;
      case ClientSortEnd::kTooMany:
        t += "index rebuilt from " + clients + "; not sorted: more than 3999 clients";
        break;
      case ClientSortEnd::kStopped: t += "index rebuilt from " + clients + "; sorting stopped with Esc"; break;
      case ClientSortEnd::kFilesGone:
        t += "index rebuilt from " + clients + "; not sorted: the client file went missing";
        break;
      case ClientSortEnd::kNotTried: t += "index rebuilt from " + clients; break;
    }
    // Added to whichever text was chosen, for example "korvex C: 12 clients sorted, index rebuilt,
    // 1 unreadable record replaced".
    if (c.Replaced > 0) t += ", " + Count(c.Replaced, "unreadable record", "unreadable records") + " replaced";
    return t;
  }
  return {};
}

void NoteNotOpened(const SessionState& s, const MissingFile& f, RunSummary& r) {
  r.NotOpened = f.Name.str();
  r.NotOpenedError = f.Error;
  r.NotOpenedPath = s.dos.HostPath(f.Name.view());
}

}  // namespace

void SummarizeRun(SessionState& s, const RunEnd& end, RunSummary& r) {
  // A summary that never came through here keeps Ran false, for which ClosingLines gives no text
  // and ExitBits gives kJobNotDone.
  r.Ran = true;
  r.End = end;
  r.InputEnded = end.input_ended;
  r.Counts = s.counts;
  r.Repairs = s.repairs;
  const JobCounts& c = s.counts;
  if (r.Mode == ' ') return;
  if (end.how == RunEnd::How::kEarlyEnd) {
    // The settings file could not be opened: its open is the last failure.
    const dos::Dos::Failure& f = s.dos.LastFailure();
    r.SettingsMissing = true;
    // The view is made from a character pointer, so the name ends at its first zero byte and must
    // have one.
    NoteNotOpened(s, {FixedText<14>(std::string_view(f.name.data())), f.error}, r);
    return;
  }
  // A wait for the lock that Ctrl+Break ended was not given up.
  r.LockBusy = s.locks.LockBusy && end.how == RunEnd::How::kNormal;
  r.LockGaveUp = s.locks.GaveUp;
  r.LockOwner = s.locks.LockOwner.str();
  // Several note files may be missing, but the summary has room for one, so the first is named.
  if (r.Mode == 'N' && c.MissingNoteFileCount > 0) NoteNotOpened(s, c.MissingNoteFiles[0], r);
  if (r.Mode == 'C' && !c.ClientFileOpened && !c.ClientFile.Name.empty()) NoteNotOpened(s, c.ClientFile, r);
  // The second look at the databases is taken only with --yes and only after a job that had the
  // lock, was confirmed and was not broken off. A run-time stop does not end it here; the counts
  // tested below decide.
  if (!r.Yes || r.LockBusy || c.Refused || end.how == RunEnd::How::kBreak) return;
  // Each check needs its job to have come far enough: both passes for S, the month's files opened
  // for N, and for C the client file opened, whose earlier checksum is compared with a new one.
  if (r.Mode == 'S' && c.Passes == 2) r.LinksLeft = BrokenScheduleAndLogLinks(s);
  if (r.Mode == 'N' && c.MonthFilesOpened) r.LinksLeft = BrokenPortionLinks(s);
  if (r.Mode == 'C' && c.ClientFileOpened) r.ClientsChanged = ClientFilesChecksum(s) != c.ClientSumBefore;
}

std::string ClosingLines(const RunSummary& r) {
  if (!r.Ran || r.Mode == ' ') return {};
  std::string t;
  // Said only when a whole word chose the mode, so that the user sees how it was read: "schedule"
  // gives the line "schedule" runs mode S.
  if (r.ModeWord.size() > 1) t += "korvex: \"" + r.ModeWord + "\" runs mode " + std::string(1, r.Mode) + "\n";
  // Ended input also counts as a break, so it has to be tested first or it would be reported as
  // Ctrl+Break.
  if (r.InputEnded)
    t += "korvex: input ended at a question; use --yes to answer it\n";
  else if (r.End.how == RunEnd::How::kBreak)
    t += "korvex " + std::string(1, r.Mode) + ": stopped with Ctrl+Break\n";
  if (std::string line = JobLine(r); !line.empty()) {
    if (r.DryRun) line += " (dry run: nothing was written)";
    t += line + "\n";
  }
  // Said in the job's line when it erased anything.
  if (r.Yes && r.LinksLeft > 0 && r.Counts.LinksErased() == 0)
    t += "korvex " + std::string(1, r.Mode) + ": " + Links(r.LinksLeft) +
         " still broken, which another run would erase\n";
  return t;
}

// The bits are independent and are OR-ed: a run of S that erased 3 links and leaves 2 returns 1 |
// 4 = 5. kUsageBit is not set here.
int ExitBits(const RunSummary& r) {
  if (!r.Ran) return kJobNotDone;
  const JobCounts& c = r.Counts;
  int bits = 0;
  // A break because the input ended takes the second branch and gives 8, not 32, so that a script
  // can tell it from a pressed Ctrl+Break.
  if (r.End.how == RunEnd::How::kBreak && !r.InputEnded)
    bits |= kBreakBit;
  else if (r.End.how != RunEnd::How::kNormal)
    bits |= kJobNotDone;
  if (r.Mode == ' ') return bits;
  if (r.LockBusy || c.Refused || r.FilesIncomplete) bits |= kJobNotDone;
  if (r.Mode == 'N' && !c.MonthFilesOpened) bits |= kJobNotDone;
  // For C anything but a finished sort counts as not done, even when the index was rebuilt.
  if (r.Mode == 'C' && (!c.ClientFileOpened || c.Sort != ClientSortEnd::kDone)) bits |= kJobNotDone;
  if (c.LinksErased() > 0 || r.ClientsChanged) bits |= kRepairsMade;
  if (r.LinksLeft > 0) bits |= kLinksLeft;
  return bits;
}

}  // namespace korvex
