// korvex: repairs the suite's databases. Parses the command line, takes over
// the terminal, runs one job and turns every way out into an exit code.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "changes/file_changes.h"
#include "clients/client_record.h"
#include "common/session_state.h"
#include "console/terminal.h"
#include "dos/dos.h"
#include "locks/lock_files.h"
#include "notes/reindex.h"
#include "shell/change_report.h"
#include "shell/closing_line.h"
#include "shell/command_line.h"
#include "shell/program.h"
#include "shell/record_end.h"
#include "shell/settings.h"
#include "shell/terminal_run.h"
#include "shell/undo_run.h"

using namespace korvex;

namespace {

int Fail(const std::string& message, bool yes) {
  std::fprintf(stderr, "korvex: %s\nTry 'korvex --help'.\n", message.c_str());
  return UsageExitCode(yes);
}

// The exit code, or the end by the termination signal that ended the run.
int EndedBy(const RunEnd& end, int code) {
  if (end.signal != 0) console::EndBySignal(end.signal);
  return code;
}

// Which of the files a job of mode may touch path is, by DOS name: the
// settings file, the job's lock file on any drive, and on any drive the
// data files of mode S or C with mode C's temporary file. Empty when none.
// The files of mode N's month are known only once it is asked for; the
// record of changes refuses them then (FileChanges::Clash).
std::string JobFileAt(const dos::Dos& dos, char mode, const std::string& path) {
  const std::string at = dos.AbsolutePath(path);
  if (dos::SameDosPlace(at, dos.AbsolutePath(dos.Resolve(kSettingsFileName).path))) return kSettingsFileName;
  // Drives that name one directory (by default every letter names the
  // current one) hold the same files: each directory is looked at once.
  std::vector<std::string> seen;
  for (char d = 'A'; d <= 'Z'; ++d) {
    const std::string dir = dos.DriveDirectory(d);
    if (dir.empty() || std::find(seen.begin(), seen.end(), dir) != seen.end()) continue;
    seen.push_back(dir);
    const FileNames n = FileNamesOf(d);
    const FileName lock = LockFileNameOf(d, "TX");
    std::vector<std::string_view> names = {lock.view()};
    if (mode == 'S')
      names.insert(names.end(), {n.LogEntryFile.view(), n.LogEntryIndex.view(), n.LogRemarkFile.view(),
                                 n.LogRemarkIndex.view(), n.ScheduleEntryFile.view(), n.ScheduleEntryIndex.view(),
                                 n.ScheduleRemarkFile.view(), n.ScheduleRemarkIndex.view()});
    if (mode == 'C') names.insert(names.end(), {n.ClientFile.view(), n.ClientIndex.view()});
    for (const std::string_view name : names) {
      const dos::Dos::Resolved r = dos.Resolve(name);
      if (r.error == dos::kOk && dos::SameDosPlace(at, dos.AbsolutePath(r.path))) return std::string(name);
    }
    if (mode == 'C') {
      const std::string temp = std::string(1, d) + std::string(kTempClientFileName);
      const dos::Dos::Replacement beside = dos.ReplacementOf(n.ClientFile.view(), temp);
      const dos::Dos::Resolved here = dos.Resolve(temp);
      if ((beside.error == dos::kOk && dos::SameDosPlace(at, dos.AbsolutePath(beside.temp))) ||
          (here.error == dos::kOk && dos::SameDosPlace(at, dos.AbsolutePath(here.path))))
        return temp;
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const CommandLine cl = ParseCommandLine(args);
  const auto fail = [&cl](const std::string& message) { return Fail(message, cl.Yes); };
  if (!cl.Error.empty()) return fail(cl.Error);

  dos::Dos dos;
  const std::string initials = cl.InitialsGiven ? cl.Initials : DefaultInitials(dos.ThisWorkstation());
  if (cl.Help) {
    std::fputs(HelpText(initials).c_str(), stdout);
    return 0;
  }
  if (cl.Version) {
    std::puts("korvex " KORVEX_VERSION);
    return 0;
  }
  // Everything below sees DIR as the directory the program was started in.
  if (const std::string why = PrepareDirectories(cl.Directory, cl.Drives, dos); !why.empty()) return fail(why);
  // The month of --yes N is checked as the prompt would check it.
  FixedText<6> month;
  if (!cl.Month.empty() && !MonthPromptAccepts(dos, cl.Month, month))
    return fail("--month " + cl.Month +
                ": the month prompt does not take it; give a month such as 'MAR 91', 0391 or T");
  if (!cl.Printer.empty()) dos.SetPrinterCommand(cl.Printer);
  if (!cl.Undo.empty()) return RunUndo(dos, initials, cl.Undo, cl.Force);

  // The record of changes, when an option asks for one of its views; both
  // files it writes are new files, made before the job starts.
  std::optional<changes::FileChanges> changes;
  ReportFile report(dos);
  const bool report_to_stdout = cl.Report == "-" || (cl.DryRun && cl.Report.empty());
  if (cl.DryRun || !cl.Report.empty() || !cl.UndoFile.empty()) {
    // Neither may be a file the job may touch.
    for (const auto& [option, file] : {std::pair{"--report ", report_to_stdout ? std::string() : cl.Report},
                                       std::pair{"--undo-file ", cl.UndoFile}}) {
      if (file.empty()) continue;
      if (const std::string job = JobFileAt(dos, cl.ModeLetter, file); !job.empty())
        return fail(option + file + ": that is " + job.substr(job.find(':') + 1) +
                    ", a file the job may change; choose another name");
    }
    // The jobs explain their changes only when a report is to tell them.
    changes.emplace(
        dos, changes::FileChanges::Options{cl.DryRun, cl.UndoFile.empty() ? "" : dos.AbsolutePath(cl.UndoFile),
                                           report_to_stdout || cl.Report.empty() ? "" : dos.AbsolutePath(cl.Report),
                                           report_to_stdout || !cl.Report.empty()});
    if (!report_to_stdout && !cl.Report.empty()) {
      const std::string why = report.Create(cl.Report);
      if (!why.empty()) return fail("--report " + cl.Report + ": " + why);
    }
    if (const dos::IoResult r = changes->StartUndoFile(); r != dos::kOk)
      return fail("--undo-file " + cl.UndoFile +
                  (r == dos::kFileExists ? ": the file exists; an undo file is always a new file"
                                         : ": cannot be created: " + dos::ErrorText(r)));
    changes->Attach();
  }

  RunEnd end;
  RunSummary summary;
  summary.Mode = cl.ModeLetter;
  summary.ModeWord = cl.ModeWord;
  summary.DryRun = cl.DryRun;
  summary.Yes = cl.Yes;
  summary.WaitSeconds = cl.WaitSeconds;
  const auto job = [&](SessionState& s) {
    s.input.AnswerYes = cl.Yes;
    s.input.AnsweredMonth = month.view();
    s.locks.WaitLimitMs = cl.WaitSeconds * 1000;
    ProgramEntry(s, cl.ModeLetter);
  };
  int code = RunOnTerminal(dos, initials, job, report_to_stdout, &end,
                           [&](SessionState& s, const RunEnd& how) { SummarizeRun(s, how, summary); });
  if (changes) {
    changes->Detach();
    if (!changes->Clash().empty()) {
      // The job was refused that file before it changed anything; the files
      // this run made for the report and the undo are taken away again.
      report.Remove(cl.Report);
      if (!cl.UndoFile.empty()) dos.DeletePath(dos.AbsolutePath(cl.UndoFile));
      return fail(changes->Clash() + "; nothing was changed, choose another name");
    }
    code = FinishRecord(*changes, end, code, report_to_stdout, report, &summary.FilesIncomplete);
  }
  const std::string closing = ClosingLines(summary);
  std::fputs(closing.c_str(), stderr);
  return EndedBy(end, cl.Yes ? ExitBits(summary) : code);
}
