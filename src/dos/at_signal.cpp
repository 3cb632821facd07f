// The state the signal handlers of a run read in this layer, besides the
// held lock file (lock_holding.cpp): plain values a handler may read.
#include "dos/at_signal.h"

#include <signal.h>
#include <unistd.h>

#include <string_view>

namespace korvex::dos {

namespace {

volatile sig_atomic_t g_termination = 0;
volatile sig_atomic_t g_print_pending = 0;

}  // namespace

void NoteTerminationSignal(int sig) { g_termination = sig; }

int TerminationNoted() { return g_termination; }

void NotePrintJobPending(bool pending) { g_print_pending = pending ? 1 : 0; }

void AtFatalSignal(int sig) {
  if (sig == SIGTERM || sig == SIGHUP) ReleaseLockAtSignal();
  if (g_print_pending == 0) return;
  static constexpr std::string_view kLost = "korvex: ended at once by a signal; a print job was lost\n";
  if (write(STDERR_FILENO, kLost.data(), kLost.size()) < 0) return;  // nowhere left to say it
}

}  // namespace korvex::dos
