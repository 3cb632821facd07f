// korvex: repairs the suite's databases. Parses the command line, takes over
// the terminal, runs one job and turns every way out into an exit code.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clients/client_record.h"
#include "common/session_state.h"
#include "dos/dos.h"
#include "dos/file_changes.h"
#include "locks/lock_files.h"
#include "shell/change_report.h"
#include "shell/command_line.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "shell/terminal_run.h"
#include "shell/undo_run.h"

using namespace korvex;

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "korvex: %s\nTry 'korvex --help'.\n", message.c_str());
  return 2;
}

// The report file of --report=FILE: a new file, made before the job starts
// so that a name that cannot be used stops the run before it changes
// anything, and written when the run has ended.
class ReportFile {
 public:
  explicit ReportFile(dos::Dos& dos) : dos_(dos) {}
  ~ReportFile() {
    if (handle_ >= 0) dos_.Close(handle_);
  }
  // An empty text, or why FILE cannot be the report file.
  std::string Create(const std::string& file) {
    const dos::IoResult r = dos_.CreateNewPath(file, handle_);
    if (r == dos::kFileExists)
      return "the file exists; the report is always a new file (--report=- for standard output)";
    return r == dos::kOk ? "" : "cannot be created (error " + std::to_string(r) + ")";
  }
  bool IsOpen() const { return handle_ >= 0; }
  // Closes and deletes the file this run made.
  void Remove(const std::string& file) {
    if (handle_ < 0) return;
    dos_.Close(handle_);
    handle_ = -1;
    dos_.DeletePath(dos_.AbsolutePath(file));
  }
  std::string Write(std::string_view text) {
    std::size_t put = 0;
    const dos::IoResult r =
        dos_.WriteAt(handle_, 0, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), put);
    if (r != dos::kOk || put < text.size()) return "error " + std::to_string(r != dos::kOk ? r : dos::kDiskWriteError);
    return "";
  }

 private:
  dos::Dos& dos_;
  int handle_ = -1;
};

// Which of the files a job of mode may touch path is, by DOS name: the
// settings file, the job's lock file on any drive, and on any drive the
// data files of mode S or C with mode C's temporary file. Empty when none.
// The files of mode N's month are known only once it is asked for; the
// record of changes refuses them then (FileChanges::Clash).
std::string JobFileAt(const dos::Dos& dos, char mode, const std::string& path) {
  const std::string at = dos.AbsolutePath(path);
  if (dos::SameDosPlace(at, dos.AbsolutePath(dos.Resolve(kSettingsFileName).path))) return kSettingsFileName;
  for (char d = 'A'; d <= 'Z'; ++d) {
    if (dos.DriveDirectory(d).empty()) continue;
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

std::string WriteToStandardOutput(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    return "standard output refused it";
  return "";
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
    // Neither may be a file the job may touch.
    for (const auto& [option, file] : {std::pair{"--report ", report_to_stdout ? std::string() : cl.Report},
                                       std::pair{"--undo-file ", cl.UndoFile}}) {
      if (file.empty()) continue;
      if (const std::string job = JobFileAt(dos, cl.ModeLetter, file); !job.empty())
        return Fail(option + file + ": that is " + job.substr(job.find(':') + 1) +
                    ", a file the job may change; choose another name");
    }
    changes.emplace(
        dos, dos::FileChanges::Options{cl.DryRun, cl.UndoFile.empty() ? "" : dos.AbsolutePath(cl.UndoFile),
                                       report_to_stdout || cl.Report.empty() ? "" : dos.AbsolutePath(cl.Report)});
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
  if (!changes) return code;
  dos.SetChanges(nullptr);
  if (!changes->Clash().empty()) {
    // The job was refused that file before it changed anything; the files
    // this run made for the report and the undo are taken away again.
    report.Remove(cl.Report);
    if (!cl.UndoFile.empty()) dos.DeletePath(dos.AbsolutePath(cl.UndoFile));
    return Fail(changes->Clash() + "; nothing was changed, choose another name");
  }
  changes->Finish(code);
  if (!changes->UndoProblem().empty()) std::fprintf(stderr, "korvex: %s\n", changes->UndoProblem().c_str());
  if (report_to_stdout || report.IsOpen()) {
    const std::string json = ChangeReport(*changes, end);
    const std::string why = report_to_stdout ? WriteToStandardOutput(json) : report.Write(json);
    if (!why.empty()) std::fprintf(stderr, "korvex: the report could not be written: %s\n", why.c_str());
  }
  return code;
}
