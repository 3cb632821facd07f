#include "shell/terminal_run.h"

#include <cstdio>
#include <string>

#include "common/run_time_stop.h"
#include "console/terminal.h"
#include "shell/program.h"
#include "ui/output_destination.h"

namespace korvex {

int RunToItsEnd(SessionState& s, const std::function<void(SessionState&)>& body, RunEnd& end) {
  end = RunEnd{};
  try {
    body(s);
  } catch (const RunTimeStop& stop) {
    s.con.SetWatch(nullptr);  // the run has stopped: what it holds is no longer watched
    end = RunEnd{RunEnd::How::kRunTimeStop, stop.code, stop.Message(), StopLine(s.dos, stop)};
    try {
      s.con.Write(stop.Message() + "\r\n");
    } catch (const ProgramEnd&) {
      // Ctrl+Break while the error is reported: the error's code stands.
    }
  } catch (const ProgramEnd& ended) {
    s.con.SetWatch(nullptr);
    end = RunEnd{ended.exit_code == 0 ? RunEnd::How::kEarlyEnd : RunEnd::How::kBreak, ended.exit_code, {}, ended.line};
    end.input_ended = ended.input_ended;
    // A settings file that cannot be opened: why, and which file.
    if (s.settings.Unopened) end.stop_line = FailureLine(s.dos);
  }
  return end.exit_code;
}

void WriteNotices(dos::Dos& dos) {
  for (const std::string& line : dos.TakeNotices()) std::fprintf(stderr, "%s\n", line.c_str());
}

int RunOnTerminal(dos::Dos& dos, std::string_view initials, const std::function<void(SessionState&)>& body,
                  bool last_screen_to_stderr, RunEnd* end,
                  const std::function<void(SessionState&, const RunEnd&)>& at_end) {
  std::string error;
  auto platform = console::PlatformConsole::Start(error, last_screen_to_stderr);
  if (!platform) {
    std::fprintf(stderr, "korvex: %s\n", error.c_str());
    return 1;
  }
  // A termination signal unwinds the run to here; one that ends the process
  // at once gives back a lock that guards nothing yet.
  dos.ServeSignals();
  platform->OnSignals(&dos::NoteTerminationSignal, &dos::AtFatalSignal);
  SessionState s(dos, platform->console());
  s.locks.UserInitials = initials;
  RunEnd how;
  int code = RunToItsEnd(s, body, how);
  if (at_end) at_end(s, how);
  const std::string refused = EndReportOutput(s);
  // After a stop the settings file is still open; it is closed while the
  // signals are still the program's own.
  s.settings.File.Close();
  // Also a signal that came after the run's end, while the print job was
  // handed over, ends the process.
  how.signal = platform->TerminationSignal();
  platform->Finish();
  if (!how.stop_line.empty()) std::fprintf(stderr, "%s\n", how.stop_line.c_str());
  WriteNotices(dos);
  if (!refused.empty()) std::fprintf(stderr, "korvex: a print job was not printed: %s\n", refused.c_str());
  if (how.signal != 0) code = how.exit_code = 128 + how.signal;
  if (end != nullptr) *end = how;
  if (how.signal != 0 && end == nullptr) console::EndBySignal(how.signal);
  return code;
}

}  // namespace korvex
