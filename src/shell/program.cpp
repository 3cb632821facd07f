#include "shell/program.h"

#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "changes/file_changes.h"
#include "clients/client_files.h"
#include "clients/reorganize.h"
#include "clients/work_tables.h"
#include "common/run_time_stop.h"
#include "dates/date_check.h"
#include "locks/lock_files.h"
#include "notes/reindex.h"
#include "schedule/entry_database.h"
#include "schedule/reindex.h"
#include "shell/settings.h"
#include "ui/output_destination.h"
#include "ui/status_line.h"

namespace korvex {

namespace {

// A drive's directory as an absolute path; empty for an unmapped drive.
std::string DirectoryOfDrive(const SessionState& s, char drive) {
  const std::string& dir = s.dos.DriveDirectory(drive);
  if (dir.empty()) return {};
  return s.dos.AbsolutePath(dir);
}

// The record of changes learns where the run is, once the settings are read.
void NoteRun(SessionState& s) {
  changes::FileChanges* changes = s.dos.Changes();
  if (changes == nullptr) return;
  dos::UndoHead run;
  run.program = "korvex " KORVEX_VERSION;
  run.mode = s.shell.ModeLetter;
  run.data_directory = DirectoryOfDrive(s, s.settings.DataDrive);
  run.multi_user = s.settings.MultiUser;
  run.lock_drive = s.settings.LockDrive;
  run.lock_directory = DirectoryOfDrive(s, s.settings.LockDrive);
  changes->SetRun(run);
}

// A dry run takes no lock: it changes no file that a lock guards, and
// creates no lock file either.
bool DryRun(const SessionState& s) { return s.dos.Changes() != nullptr && s.dos.Changes()->DryRun(); }

}  // namespace

void ProgramEntry(SessionState& s, char mode_letter) {
  try {
    s.shell.Tables = ReserveWorkTables();
  } catch (const std::bad_alloc&) {
    throw RunTimeStop{dos::kOutOfMemory, SourcePlace::current()};
  }
  s.shell.ModeLetter = mode_letter;
  try {
    StartSession(s);
    s.shell.ContextCode = 1;
    BuildFileNames(s);
    NoteRun(s);
    s.con.SetWindow(1, 1, 80, 25);
    RunSelectedJob(s);
  } catch (const ProgramEnd&) {
    // Ctrl+Break or the end of piped keys.
    ReleaseLockOnEarlyEnd(s, kJobLock);
    throw;
  } catch (const RunTimeStop&) {
    // The lock stays only once it guards half-repaired files.
    ReleaseLockOnEarlyEnd(s, kJobLock);
    throw;
  }
  s.shell.Tables.reset();
  // The settings file is given back with the tables, before the last screen
  // is written, so that the run's last file operation comes before its last
  // console output.
  s.settings.File.Close();
  s.con.MoveCursor(1, 1);
  NormalColours(s);
  s.con.ClearWindow();
}

void StartSession(SessionState& s) {
  s.con.SetWindow(1, 1, 80, 25);
  s.con.MoveCursor(1, 24);
  s.con.ClearLineEnd();
  s.con.Write("Wait...");
  SetToday(s);
  s.shell.ContextCode = 1;
  s.output.PrinterOutput = false;
  s.output.FileOutput = false;
  OpenReportOutput(s);
  ResetSession(s);
  s.dates.DateNumber = 0;
}

void BuildFileNames(SessionState& s) { s.shell.Names = FileNamesOf(s.settings.DataDrive); }

FileNames FileNamesOf(char d) {
  const ClientFileNames c = ClientFileNamesOf(d);
  const EntryDatabaseNames schedule = EntryDatabaseNamesOf(d, EntryDatabaseKind::kSchedule);
  const EntryDatabaseNames log = EntryDatabaseNamesOf(d, EntryDatabaseKind::kLog);
  FileNames n;
  n.ClientFile = c.ClientFile;
  n.ClientIndex = c.ClientIndex;
  n.ScheduleEntryFile = schedule.EntryFile;
  n.ScheduleEntryIndex = schedule.EntryIndex;
  n.ScheduleRemarkFile = schedule.RemarkFile;
  n.ScheduleRemarkIndex = schedule.RemarkIndex;
  n.LogEntryFile = log.EntryFile;
  n.LogEntryIndex = log.EntryIndex;
  n.LogRemarkFile = log.RemarkFile;
  n.LogRemarkIndex = log.RemarkIndex;
  return n;
}

void RunSelectedJob(SessionState& s) {
  const char mode = s.shell.ModeLetter;
  const bool locked = (mode == 'C' || mode == 'N' || mode == 'S') && !DryRun(s);
  if (locked) TakeLock(s, kJobLock);
  // Given up with Esc: no job, and the lock that is not ours stays.
  if (s.locks.LockBusy) return;
  // One job for each of the three letters. A run-time stop after a data file
  // changed leaves the lock held: it guards half-repaired files.
  if (mode == 'S') ReindexScheduleAndLog(s);
  if (mode == 'N') ReindexNotes(s);
  if (mode == 'C') {
    // An unattended run tells whether any byte of the client files changed.
    if (s.input.AnswerYes) s.counts.ClientSumBefore = ClientFilesChecksum(s);
    ReorganizeClientList(s);
  }
  if (locked) ReleaseLock(s, kJobLock);
}

namespace {

// A DOS name as it can be shown on the error output: bytes outside printable
// ASCII, such as a drive letter read from a damaged settings file, as \xNN.
std::string Printable(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

}  // namespace

std::string FailureLine(const dos::Dos& dos) {
  const dos::Dos::Failure& f = dos.LastFailure();
  const std::string_view name = f.name.data();
  if (name.empty()) return {};
  const std::string path = dos.HostPath(name);
  std::string line = "korvex: " + Printable(name);
  if (!path.empty()) line += " (" + path + ")";
  line += ": " + std::string(f.operation) + ": " + dos::ErrorText(f.error);
  if (f.open_error != dos::kOk) line += "; its open failed: " + dos::ErrorText(f.open_error);
  if (const std::string_view detail = f.detail.data(); !detail.empty()) line += " (" + std::string(detail) + ")";
  return line;
}

std::string StopLine(const dos::Dos& dos, const RunTimeStop& stop) {
  if (dos.LastFailure().error == stop.code && dos.LastFailure().name[0] != '\0') return FailureLine(dos);
  return "korvex: Runtime error " + std::to_string(stop.code) + " at " + stop.Place() + ": " +
         dos::ErrorText(static_cast<IoResult>(stop.code));
}

}  // namespace korvex
