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
#include "shell/change_report.h"
#include "shell/command_line.h"
#include "shell/program.h"
#include "shell/record_end.h"
#include "shell/terminal_run.h"
#include "shell/undo_run.h"

using namespace korvex;

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "korvex: %s\nTry 'korvex --help'.\n", message.c_str());
  return 2;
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
  if (!cl.Error.empty()) return Fail(cl.Error);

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
  if (const std::string why = PrepareDirectories(cl.Directory, cl.Drives, dos); !why.empty()) return Fail(why);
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
      if (!why.empty()) return Fail("--report " + cl.Report + ": " + why);
    }
    if (const dos::IoResult r = changes->StartUndoFile(); r != dos::kOk)
      return Fail("--undo-file " + cl.UndoFile +
                  (r == dos::kFileExists ? ": the file exists; an undo file is always a new file"
                                         : ": cannot be created (error " + std::to_string(r) + ")"));
    dos.SetChanges(&*changes);
  }

  RunEnd end;
  const int code = RunOnTerminal(
      dos, initials, [&](SessionState& s) { ProgramEntry(s, cl.ModeLetter); }, report_to_stdout, &end);
  if (!changes) return EndedBy(end, code);
  dos.SetChanges(nullptr);
  return EndedBy(end, FinishRecord(*changes, end, code, report_to_stdout, report));
}
