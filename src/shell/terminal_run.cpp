#include "shell/terminal_run.h"

#include <cstdio>
#include <string>

#include "common/run_time_stop.h"
#include "console/terminal.h"
#include "shell/program.h"
#include "ui/output_destination.h"

namespace korvex {

int RunOnTerminal(dos::Dos& dos, std::string_view initials, const std::function<void(SessionState&)>& body) {
  std::string error;
  auto platform = console::PlatformConsole::Start(error);
  if (!platform) {
    std::fprintf(stderr, "korvex: %s\n", error.c_str());
    return 1;
  }
  // A termination signal gives back a lock that guards nothing yet.
  dos.ServeSignals();
  platform->OnTermination(&dos::ReleaseLockAtSignal);
  SessionState s(dos, platform->console());
  s.locks.UserInitials = initials;
  int code = 0;
  std::string stop_line;
  try {
    body(s);
  } catch (const RunTimeStop& stop) {
    code = stop.code;
    stop_line = StopLine(dos, stop);
    try {
      s.con.Write(stop.Message() + "\r\n");
    } catch (const ProgramEnd&) {
      // Ctrl+Break while the error is reported: the error's code stands.
    }
  } catch (const ProgramEnd& end) {
    code = end.exit_code;
  }
  const std::string refused = EndReportOutput(s);
  // After a stop the settings file is still open; it is closed while the
  // signals are still the program's own.
  s.settings.File.Close();
  platform->Finish();
  if (!stop_line.empty()) std::fprintf(stderr, "%s\n", stop_line.c_str());
  if (!refused.empty()) std::fprintf(stderr, "korvex: a print job was not printed: %s\n", refused.c_str());
  return code;
}

}  // namespace korvex
