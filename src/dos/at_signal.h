// What the signal handlers of a run on the terminal do in this layer; each
// is async-signal-safe.
#pragma once

namespace korvex::dos {

// For a signal handler that ends the run: deletes the lock file held by the
// LockHolding that serves signals, while its name still refers to it, unless
// a data file has been changed. Async-signal-safe: it reads state prepared
// in advance and calls only fstat, stat and unlink.
void ReleaseLockAtSignal();

// A termination signal that the run unwinds for is noted, so that a DOS
// command that runs gets it too; a signal that ends the process at once
// gives the lock back as ReleaseLockAtSignal does (SIGTERM and SIGHUP only)
// and says on the error output that a print job was lost when one was
// pending.
void NoteTerminationSignal(int sig);
int TerminationNoted();  // the signal noted, or 0
void AtFatalSignal(int sig);
// Whether a print job is collected and not yet handed to the spooler.
void NotePrintJobPending(bool pending);

}  // namespace korvex::dos
