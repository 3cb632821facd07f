// Multi-user lock files. A job that rebuilds shared files first takes a named
// lock: the file LockDrive:CODE.LOK, whose existence marks the lock as held
// and whose content is the holder's initials. Only the exclusive create of
// that file decides who holds it. While a run holds it, it also keeps the
// file open with an open-file lock on it, so that a file with this
// workstation's own initials tells a live run of this workstation (wait for
// it) from one that ended without releasing (take it again at once). In
// single-user mode nothing here acts.
#pragma once

#include <string>
#include <string_view>

#include "common/session_state.h"
#include "common/shareable.h"

namespace korvex {

// Waits, beeping and naming the holder, until the lock is taken (LockBusy
// false) or the user gives up with Esc (LockBusy true). Ctrl+F breaks the lock.
// The end of piped input while the lock is held by another ends the run as
// at a question (exit code 255), with a line that names the holder. With
// AnswerYes no key but Esc counts, and after WaitLimitMs of the wait's
// pauses it gives up (LockBusy and GaveUp true).
void TakeLock(SessionState& s, std::string_view code);
// One attempt; sets LockOwner and LockBusy. A lock file that cannot be
// created for another reason than that it exists (its directory is missing
// or not writable, an invalid drive) stops the run with that error: no wait
// would ever end.
void TryLock(SessionState& s, std::string_view code);
// Deletes the lock file when this run holds the lock.
void ReleaseLock(SessionState& s, std::string_view code);
// While this run holds a lock, its lock file must still be the one it made:
// the same file under its name, holding this workstation's owner text. When
// another workstation has broken the lock (Ctrl+F) the run stops at once
// with 75, says so on the status line and changes nothing more; the lock
// file, now another's or gone, is left alone. The jobs call it before each
// pass and before mode C's rename; the console calls it as it draws and
// polls for keys, at most every 100 ms, while the lock is held.
void CheckLockHeld(SessionState& s);
// On the way out of a run that ends early (Ctrl+Break, the end of piped
// keys, a run-time stop, a termination signal): the lock guards nothing
// until a data file has been changed, so it is released then; after a
// change it stays for the half-done files.
void ReleaseLockOnEarlyEnd(SessionState& s, std::string_view code);
// Creates name when it does not exist yet; handle is then its open handle.
// error, when given, receives the result of the create (80 when it exists).
bool CreateNewFile(SessionState& s, std::string_view name, int& handle, IoResult* error = nullptr);

// The lock that every job holds while it runs, and the undo of a job too.
inline constexpr std::string_view kJobLock = "TX";

// The lock file of code on lock_drive: C + TX gives C:TX.LOK.
FileName LockFileNameOf(char lock_drive, std::string_view code);
// The owner text of an open lock file: its first line, at most 5 characters.
FixedText<5> LockOwnerOf(dos::Dos& dos, int handle);
// The owner text that the first bytes of a lock file give.
FixedText<5> OwnerTextOf(std::span<const std::uint8_t> bytes);

// Initials that are the same for every run of one user on one machine and
// differ between workstations, derived from the machine's identity, its host
// name and the user's name together.
std::string DefaultInitials(const dos::Workstation& workstation);

}  // namespace korvex
