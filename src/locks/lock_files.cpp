#include "locks/lock_files.h"

#include <array>
#include <cstdint>

#include "common/run_time_stop.h"
#include "ui/status_line.h"

namespace korvex {

namespace {

constexpr std::uint8_t kCtrlF = 6;
constexpr std::uint8_t kEsc = 27;

FileName LockFileName(const SessionState& s, std::string_view code) {
  return LockFileNameOf(s.settings.LockDrive, code);
}

}  // namespace

FileName LockFileNameOf(char lock_drive, std::string_view code) {
  FileName name = NameOnDrive(lock_drive, ":");
  name.Append(code.substr(0, 9)).Append(".LOK");
  return name;
}

FixedText<5> LockOwnerOf(dos::Dos& dos, int handle) {
  std::array<std::uint8_t, 5> bytes{};
  std::size_t got = 0;
  if (dos.ReadAt(handle, 0, bytes, got) != dos::kOk) got = 0;
  return OwnerTextOf(std::span(bytes).first(got));
}

FixedText<5> OwnerTextOf(std::span<const std::uint8_t> bytes) {
  std::size_t n = 0;
  while (n < bytes.size() && n < 5 && bytes[n] != '\r' && bytes[n] != '\n' && bytes[n] != 26) ++n;
  return FixedText<5>(std::string_view(reinterpret_cast<const char*>(bytes.data()), n));
}

bool CreateNewFile(SessionState& s, std::string_view name, int& handle, IoResult* error) {
  handle = -1;
  if (!s.settings.MultiUser) return false;
  const IoResult r = s.dos.CreateNew(name.substr(0, 14), handle);
  if (error != nullptr) *error = r;
  return r == dos::kOk;
}

namespace {

// How often one attempt starts again when the lock file is replaced or
// deleted under it.
constexpr int kAttempts = 3;

enum class OwnFile { kTaken, kHeld, kChanged };

// A lock file with this workstation's initials: another run of this
// workstation may hold it, and then it is waited for like any other holder.
// No live run holds it when its open-file lock can be taken; it is then this
// run's once the name still refers to the file locked and that file still
// holds these initials.
OwnFile TakeOwnLockFile(SessionState& s, std::string_view name) {
  int handle = -1;
  const IoResult opened = s.dos.OpenExisting(name, true, handle);
  if (opened == dos::kFileNotFound) return OwnFile::kChanged;
  if (opened != dos::kOk) return OwnFile::kHeld;  // whether a run holds it cannot be told
  if (s.dos.LockOpenFile(handle) != dos::kOk) {
    s.dos.Close(handle);
    return OwnFile::kHeld;
  }
  if (!s.dos.SameFile(name, handle) || LockOwnerOf(s.dos, handle) != s.locks.UserInitials) {
    s.dos.Close(handle);
    return OwnFile::kChanged;
  }
  s.dos.HoldLockFile(name, handle);
  return OwnFile::kTaken;
}

}  // namespace

void TryLock(SessionState& s, std::string_view code) {
  s.locks.LockOwner = "";
  s.locks.LockBusy = false;
  if (!s.settings.MultiUser) return;
  const FileName name = LockFileName(s, code);
  if (s.dos.HoldsLockFile(name.view())) {
    s.locks.LockOwner = s.locks.UserInitials;
    return;
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int handle = -1;
    IoResult created = dos::kOk;
    if (CreateNewFile(s, name.view(), handle, &created)) {
      // Locked before the owner text is written, so a run that reads these
      // initials finds the file held. Where the file system has no such
      // locks, the exclusive create alone guards, as it always did.
      s.dos.LockOpenFile(handle);
      s.dos.HoldLockFile(name.view(), handle);
      s.locks.LockOwner = s.locks.UserInitials;
      const std::string_view owner = s.locks.LockOwner.view();
      std::size_t put = 0;
      s.dos.WriteAt(handle, 0, std::span(reinterpret_cast<const std::uint8_t*>(owner.data()), owner.size()), put);
      MarkShareable(s, name.view());
      return;
    }
    if (created != dos::kFileExists) {
      s.dos.NoteFailure("create the lock file", name.view(), created);
      Check(created);
    }
    if (s.dos.OpenExisting(name.view(), false, handle) != dos::kOk) {
      s.locks.LockBusy = true;  // held, by an owner we cannot read
      return;
    }
    s.locks.LockOwner = LockOwnerOf(s.dos, handle);
    s.settings.LastIOResult = static_cast<std::int16_t>(s.dos.Close(handle));
    if (s.locks.LockOwner != s.locks.UserInitials) {
      s.locks.LockBusy = true;
      return;
    }
    const OwnFile own = TakeOwnLockFile(s, name.view());
    if (own == OwnFile::kTaken) return;
    if (own == OwnFile::kHeld) {
      s.locks.LockBusy = true;
      return;
    }
  }
  // The file keeps changing under the attempt: an unknown owner, tried again at once.
  s.locks.LockOwner = "";
  s.locks.LockBusy = true;
}

namespace {

// No key will ever come to give up or to break the lock: the run ends as at
// a question, and the line says who holds the lock.
[[noreturn]] void EndOfInputWhileHeld(SessionState& s, std::string_view name) {
  const std::string_view owner = s.locks.LockOwner.view();
  s.con.EndOfInput("korvex: the input ended while waiting for the lock " + std::string(name) + " (" +
                   s.dos.HostPath(name) + "), held by " +
                   (owner.empty() ? std::string("an owner that cannot be read") : std::string(owner)));
}

}  // namespace

void TakeLock(SessionState& s, std::string_view code) {
  if (!s.settings.MultiUser) return;
  const FileName name = LockFileName(s, code);
  const std::uint8_t saved_key = s.input.ScratchKey;
  // Where the cursor stood before a wait that shows its message.
  int col = 1, row = 1;
  console::CursorShape shape;
  s.con.ReadCursorState(col, row, shape);
  bool shown_any = false;
  s.status.WorkLine = "";
  // With --yes the wait is counted in its own pauses, and only Esc of the
  // keys typed meanwhile counts.
  const bool limited = s.input.AnswerYes;
  std::int32_t waited_ms = 0;
  const auto pause = [&](int ms) {
    s.con.Pause(ms);
    waited_ms += ms;
  };
  do {
    s.input.ScratchKey = 0;
    if (s.con.KeyWaiting()) s.input.ScratchKey = s.con.ReadKeyCode();
    if (limited && s.input.ScratchKey != kEsc) s.input.ScratchKey = 0;
    if (s.input.ScratchKey == kCtrlF)
      s.settings.LastIOResult = static_cast<std::int16_t>(s.dos.Delete(name.view()));  // whoever holds it
    TryLock(s, code);
    if (s.locks.LockBusy && limited && waited_ms >= s.locks.WaitLimitMs) {
      s.locks.GaveUp = true;
      break;
    }
    if (s.locks.LockBusy) {
      s.con.StartTone(200);
      pause(10);
      s.con.StopTone();
      if (s.locks.LockOwner.empty()) {
        ShowMessage(s, "Press ESC & try again...");
        shown_any = true;
      } else {
        // Written again whenever the holder's text differs from the one shown.
        FixedText<80> message("Waiting on ");
        message.Append(s.locks.LockOwner.view()).Append(" -- press ESC to abort ");
        if (s.status.WorkLine != message.view()) ShowMessage(s, message.view());
        shown_any = true;
      }
      // With --yes the wait ends by its limit, not with the input.
      if (!limited && s.input.ScratchKey != kEsc && s.con.InputEnded()) EndOfInputWhileHeld(s, name.view());
      if (!s.locks.LockOwner.empty()) pause(1000);
    }
  } while (s.locks.LockBusy && s.input.ScratchKey != kEsc);
  s.input.ScratchKey = saved_key;
  // Taken after a wait: the job draws its screen as after no wait.
  if (shown_any && !s.locks.LockBusy) {
    s.con.MoveCursor(1, kStatusRow);
    s.con.ClearLineEnd();
    s.status.WorkLine = "";
    s.con.SetCursorState(col, row, shape);
  }
  if (s.dos.HoldsLockFile(name.view())) {
    s.locks.Watch.check = &CheckLockHeld;
    s.con.SetWatch(&s.locks.Watch);
  }
}

void CheckLockHeld(SessionState& s) {
  const std::string& held = s.dos.HeldLockName();
  if (!s.settings.MultiUser || held.empty()) return;
  std::array<std::uint8_t, 5> bytes{};
  std::size_t got = 0;
  if (s.dos.HeldLockFileNamed(bytes, got) && OwnerTextOf(std::span(bytes).first(got)) == s.locks.UserInitials) return;
  // Broken: whatever now stands under the name is not this run's to touch.
  const std::string name = held;
  s.con.SetWatch(nullptr);
  s.dos.AbandonLockFile();
  s.locks.LockOwner = "";
  ShowMessage(s, "\aThe lock was broken at another workstation -- stopped");
  s.dos.NoteFailure("hold the lock", name, dos::kLockBroken);
  throw RunTimeStop{dos::kLockBroken, SourcePlace::current()};
}

void ReleaseLock(SessionState& s, std::string_view code) {
  if (!s.settings.MultiUser) return;
  // A run that took no lock, or that found it held by another run of this
  // workstation, deletes nothing.
  if (!s.dos.HoldsLockFile(LockFileName(s, code).view())) return;
  s.con.SetWatch(nullptr);
  s.settings.LastIOResult = static_cast<std::int16_t>(s.dos.ReleaseLockFile());
  s.locks.LockOwner = "";
  s.locks.LockBusy = false;
}

void ReleaseLockOnEarlyEnd(SessionState& s, std::string_view code) {
  if (!s.dos.DataChanged()) ReleaseLock(s, code);
}

std::string DefaultInitials(const dos::Workstation& workstation) {
  // FNV-1a of the three parts, each ended by a line end so that no two
  // different triples give the same text, written as five letters and digits.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const std::string* part : {&workstation.machine, &workstation.host, &workstation.user}) {
    for (char c : *part + '\n') {
      h ^= static_cast<std::uint8_t>(c);
      h *= 0x100000001b3ULL;
    }
  }
  static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string out;
  for (int i = 0; i < 5; ++i) {
    out += kDigits[h % kDigits.size()];
    h /= kDigits.size();
  }
  return out;
}

}  // namespace korvex
