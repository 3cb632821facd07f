/*
 * Puts back the files an earlier run changed, from the copies in its undo file. RunUndo opens that
 * file once and takes it through checks in order: whether it is whole, whether its names still
 * lead to the recorded places and, in PutFilesBack, whether the files are still as the run left
 * them. An UndoOutcome with code 0 and no message means go on; a code or a message ends the undo.
 * When the run was multi-user and changed files, the last step runs on the terminal under the job
 * lock.
 */
#include "shell/undo_run.h"

#include <cstdio>
#include <vector>

#include "locks/lock_files.h"
#include "shell/terminal_run.h"

namespace korvex {

namespace {

using Status = dos::UndoFileContents::Status;
using Kept = dos::UndoFileContents::Kept;

std::string Named(const Kept& k) { return k.name + " (" + k.path + ")"; }

std::string Refusal(const std::string& file, const std::string& why) {
  return "korvex: " + file + ": nothing was put back: " + why;
}

// "1 file", "2 files", "0 whole copies".
std::string Count(std::size_t n, std::string_view what, std::string_view whats) {
  return std::to_string(n) + " " + std::string(n == 1 ? what : whats);
}

}  // namespace

// --force lets through only the unfinished and the cut short file, whose whole copies can still be
// used; a foreign or damaged one is refused with or without it.
UndoOutcome CheckUndoFile(const dos::UndoFileContents& c, const std::string& file, bool force) {
  switch (c.status) {
    case Status::kComplete: return {};
    case Status::kForeign: return {kUndoRefused, Refusal(file, c.problem.empty() ? "it cannot be read" : c.problem)};
    case Status::kDamaged: return {kUndoRefused, Refusal(file, "the undo file is damaged: " + c.problem)};
    case Status::kUnfinished:
      if (force) return {};
      return {kUndoRefused,
              Refusal(file,
                      "the run never finished (the undo file has no closing checksums, as after a crash), so it "
                      "cannot tell whether the files still hold what the run left; --force puts back the " +
                          Count(c.files.size(), "file", "files") + " it holds")};
    case Status::kCutShort:
      if (force) return {};
      return {kUndoRefused, Refusal(file, "the undo file is cut short (" + c.problem +
                                              "), as a crash while it was written leaves it; --force puts back the " +
                                              Count(c.files.size(), "whole copy", "whole copies") +
                                              " it holds (a file whose copy was cut short had not been changed yet)")};
  }
  // Reached by a status that no case takes, so an unknown one is refused and not let through.
  return {kUndoRefused, Refusal(file, "it cannot be read")};
}

UndoOutcome CheckUndoPlaces(const dos::Dos& dos, const dos::UndoFileContents& c, const std::string& file) {
  std::string wrong;
  for (const Kept& k : c.files) {
    const dos::Dos::Resolved r = dos.Resolve(k.name);
    bool here = r.error == dos::kOk && dos::SameDosPlace(dos.AbsolutePath(r.path), k.path);
    // A temporary file lies beside the file it replaced.
    for (std::size_t j = 0; !here && j < c.files.size(); ++j) {
      // Each kept file is tried as the one that was replaced. When k's own name resolves to
      // another directory, k is still accepted as soon as ReplacementOf puts it at the recorded
      // path beside one of them.
      const dos::Dos::Replacement beside = dos.ReplacementOf(c.files[j].name, k.name);
      here = beside.error == dos::kOk && dos::SameDosPlace(dos.AbsolutePath(beside.temp), k.path);
    }
    if (!here)
      wrong += "\n  " + Named(k) + ": " + k.name + " is " + (r.path.empty() ? "nowhere" : dos.AbsolutePath(r.path)) +
               " today";
  }
  // Only the undo of a multi-user run takes the lock, so only then must the lock drive lead where
  // it did. NoteRun records an unmapped drive as an empty text, as today is here, so unmapped then
  // and now counts as equal.
  if (c.has_head && c.head.multi_user) {
    const std::string& dir = dos.DriveDirectory(c.head.lock_drive);
    const std::string today = dir.empty() ? "" : dos.AbsolutePath(dir);
    if (today != c.head.lock_directory)
      wrong += "\n  the lock drive " + std::string(1, c.head.lock_drive) + ": (" + c.head.lock_directory + ") is " +
               (today.empty() ? "not mapped" : today) + " today";
  }
  if (wrong.empty()) return {};
  return {kUndoRefused, Refusal(file,
                                "these files are not where their names lead today (--directory and --drive "
                                "say where the run was; --force does not change this):" +
                                    wrong)};
}

UndoOutcome PutFilesBack(dos::Dos& dos, const dos::UndoFileContents& c, const std::string& file, bool force,
                         int undo_handle) {
  if (c.files.empty()) return {0, "korvex: " + file + ": the run changed no file; nothing to put back"};
  // Only a finished run says what it left.
  if (c.status == Status::kComplete && !force) {
    std::string changed;
    // Every file is compared before the first is put back, so a refusal here leaves all of them as
    // they are and names each one that differs.
    for (const Kept& k : c.files) {
      dos::FileState now;
      const dos::IoResult r = dos::StateOfFile(dos, k.path, now);
      if (r != dos::kOk)
        changed += "\n  " + Named(k) + ": cannot be read (error " + std::to_string(r) + ")";
      else if (now != k.left)
        changed += "\n  " + Named(k) + (now.exists == k.left.exists ? "" : now.exists ? ": exists again" : ": is gone");
    }
    if (!changed.empty())
      return {kUndoRefused, Refusal(file, "these files have changed since the run left them:" + changed +
                                              "\n--force puts them back all the same")};
  }
  int h = undo_handle;
  if (h < 0) {
    if (const dos::IoResult r = dos.OpenPath(file, false, h); r != dos::kOk)
      return {kUndoRefused, Refusal(file, "it cannot be opened (error " + std::to_string(r) + ")")};
  }
  // Given back only when opened here.
  const auto close = [&] {
    if (undo_handle < 0) dos.Close(h);
  };
  std::string done;
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    const Kept& k = c.files[i];
    // The first failure ends the loop. With three files and the second failing, i is 1: done names
    // the first, left the second and third. A file already put back may no longer match what the
    // run left, so the next try needs --force to pass the comparison above.
    if (const dos::IoResult r = dos::PutBack(dos, h, k); r != dos::kOk) {
      close();
      std::string left;
      for (std::size_t j = i; j < c.files.size(); ++j) left += "\n  " + Named(c.files[j]);
      return {kUndoIncomplete, "korvex: " + file + ": " + Named(k) + " could not be put back (error " +
                                   std::to_string(r) + ")" + (done.empty() ? "" : "; put back:" + done) +
                                   "\nnot put back:" + left +
                                   "\nrun the undo again with --force once the cause is mended"};
    }
    done += "\n  " + Named(k) + (k.existed ? "" : ", deleted: it did not exist before the run");
  }
  close();
  return {0, "korvex: put back " + Count(c.files.size(), "file", "files") + " from " + file + ":" + done};
}

UndoOutcome PutFilesBackUnderLock(SessionState& s, const dos::UndoFileContents& c, const std::string& file, bool force,
                                  int undo_handle) {
  // The run held the job lock on its lock drive; so does its undo, on that
  // drive as this run maps it (CheckUndoPlaces has compared the two).
  s.settings.MultiUser = true;
  s.settings.LockDrive = c.head.lock_drive;
  // The lock comes before PutFilesBack so that its comparison and its writes both happen while the
  // lock is held; if the files were compared earlier, one could change before it was written.
  TakeLock(s, kJobLock);
  if (s.locks.LockBusy) return {kUndoRefused, Refusal(file, "the job lock was not taken (Esc)")};
  UndoOutcome out = PutFilesBack(s.dos, c, file, force, undo_handle);
  ReleaseLock(s, kJobLock);
  return out;
}

int RunUndo(dos::Dos& dos, std::string_view initials, const std::string& file, bool force) {
  const std::string path = dos.AbsolutePath(file);
  // One descriptor for the checks and every read: the file checked is the
  // file used.
  int h = -1;
  // h is captured by reference and is -1 until the file is opened, so the same steps serve a
  // refusal before and after the open.
  const auto refused = [&](const std::string& why) {
    std::fprintf(stderr, "%s\n", Refusal(file, why).c_str());
    WriteNotices(dos);
    if (h >= 0) dos.Close(h);
    return kUndoRefused;
  };
  if (const dos::IoResult r = dos.OpenPath(path, false, h); r != dos::kOk)
    return refused("it cannot be read (error " + std::to_string(r) + ")");
  // Its checksums tell a damaged file, not who wrote it.
  if (!dos.PrivateFile(h))
    return refused(
        "it belongs to another user, or other users may write it; an undo file is used only when it is "
        "this user's own (or root's) and no one else may write it");
  dos::UndoFileContents c;
  if (const dos::IoResult r = dos::ReadUndoFileFrom(dos, h, c); r != dos::kOk)
    return refused("it cannot be read (error " + std::to_string(r) + ")");
  UndoOutcome out = CheckUndoFile(c, file, force);
  if (out.code == 0) out = CheckUndoPlaces(dos, c, file);
  if (out.code == 0 && (!c.has_head || !c.head.multi_user || c.files.empty()))
    out = PutFilesBack(dos, c, path, force, h);
  // Every return of PutFilesBack carries a message, so code 0 without one means that it has not
  // run yet and the files still wait for the lock.
  if (out.code != 0 || !out.message.empty()) {
    std::fprintf(stderr, "%s\n", out.message.c_str());
    WriteNotices(dos);
    dos.Close(h);
    return out.code;
  }
  // The body hands its outcome back through the captured out. If the terminal cannot be used, the
  // body never runs, out keeps its empty 0 and RunUndo returns the 1 from RunOnTerminal. The
  // message is written only after this call, when the terminal is restored.
  const int code =
      RunOnTerminal(dos, initials, [&](SessionState& s) { out = PutFilesBackUnderLock(s, c, path, force, h); });
  dos.Close(h);
  if (!out.message.empty()) std::fprintf(stderr, "%s\n", out.message.c_str());
  return code != 0 ? code : out.code;
}

}  // namespace korvex
