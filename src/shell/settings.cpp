#include "shell/settings.h"

#include "common/bytes.h"
#include "common/run_time_stop.h"
#include "ui/status_line.h"

namespace korvex {

namespace {

// Both readings open the file the same way. The program never writes it, so
// a file it may not write is read; one that cannot be opened at all ends
// the run, and why is said on the error output at the end.
void OpenAndReadSettings(SessionState& s) {
  RecordFile& file = s.settings.File;
  s.settings.LastIOResult = static_cast<std::int16_t>(file.Close());
  file.Bind(kSettingsFileName);
  IoResult opened = file.Open(kSettingsRecordSize);
  if (opened == dos::kAccessDenied) opened = file.OpenReadOnly(kSettingsRecordSize);
  if (opened != dos::kOk) {
    s.settings.Unopened = true;
    s.con.ClearWindow();
    ShowMessage(s, "\aQ-D-RATE.DAT is missing...");
    throw ProgramEnd{0};
  }
  Check(file.Read(s.settings.Record));
}

void CopyDrives(SessionState& s) {
  s.settings.DataDrive = static_cast<char>(s.settings.Record[kDataDriveOffset]);
  s.settings.LockDrive = static_cast<char>(s.settings.Record[kLockDriveOffset]);
}

}  // namespace

void LoadSessionSettings(SessionState& s) {
  OpenAndReadSettings(s);
  CopyDrives(s);
  s.settings.MultiUser = MultiUserOf(Real6::FromBytes(s.settings.Record, kMultiUserSettingOffset));
  Check(s.settings.File.Close());
}

void LoadColourSettings(SessionState& s) {
  OpenAndReadSettings(s);
  ApplyColours(s);
  s.shell.ContextCode = 1;
}

void ApplyColours(SessionState& s) {
  CopyDrives(s);
  const std::int16_t f = ForegroundColour(s);
  const std::int16_t b = BackgroundColour(s);
  s.settings.ReverseBackground = f;
  s.settings.ReverseForeground = b;
  // A foreground of 15 gives 7, and one of 7 gives -1, which is raised to 8. A result equal to the
  // background moves up by one, so foreground 15 on background 7 is highlighted in 8.
  int h = f - 8;
  if (h < 1) h += 9;
  if (h == b) h = b + 1;
  s.settings.HighlightColour = static_cast<std::int16_t>(h);
}

void ResetSession(SessionState& s) {
  s.con.ClearWindow();
  s.con.SetTextColour(15);
  LoadSessionSettings(s);
  s.input.InsertMode = false;
  s.input.FieldWidth = 9;
  s.dates.DateError = false;
  s.shell.ContextCode = 21;
  LoadColourSettings(s);
}

}  // namespace korvex
