// korvex: repairs the suite's databases. Parses the command line, takes over
// the terminal, runs one job and turns every way out into an exit code.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/session_state.h"
#include "console/terminal.h"
#include "dos/dos.h"
#include "dos/file_changes.h"
#include "locks/lock_files.h"
#include "notes/reindex.h"
#include "shell/change_report.h"
#include "shell/closing_line.h"
#include "shell/command_line.h"
#include "shell/program.h"
#include "shell/record_end.h"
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
  std::optional<dos::FileChanges> changes;
  ReportFile report(dos);
  const bool report_to_stdout = cl.Report == "-" || (cl.DryRun && cl.Report.empty());
  if (cl.DryRun || !cl.Report.empty() || !cl.UndoFile.empty()) {
    // The jobs explain their changes only when a report is to tell them.
    changes.emplace(dos, dos::FileChanges::Options{cl.DryRun, cl.UndoFile.empty() ? "" : dos.AbsolutePath(cl.UndoFile),
                                                   report_to_stdout || !cl.Report.empty()});
    if (!report_to_stdout && !cl.Report.empty()) {
      const std::string why = report.Create(cl.Report);
      if (!why.empty()) return fail("--report " + cl.Report + ": " + why);
    }
    if (const dos::IoResult r = changes->StartUndoFile(); r != dos::kOk)
      return fail("--undo-file " + cl.UndoFile +
                  (r == dos::kFileExists ? ": the file exists; an undo file is always a new file"
                                         : ": cannot be created: " + dos::ErrorText(r)));
    dos.SetChanges(&*changes);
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
    dos.SetChanges(nullptr);
    code = FinishRecord(*changes, end, code, report_to_stdout, report, &summary.FilesIncomplete);
  }
  const std::string closing = ClosingLines(summary);
  std::fputs(closing.c_str(), stderr);
  return EndedBy(end, cl.Yes ? ExitBits(summary) : code);
}
