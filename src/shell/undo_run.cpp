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
  return {kUndoRefused, Refusal(file, "it cannot be read")};
}

UndoOutcome PutFilesBack(dos::Dos& dos, const dos::UndoFileContents& c, const std::string& file, bool force) {
  if (c.files.empty()) return {0, "korvex: " + file + ": the run changed no file; nothing to put back"};
  // Only a finished run says what it left.
  if (c.status == Status::kComplete && !force) {
    std::string changed;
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
  int h = -1;
  if (const dos::IoResult r = dos.OpenPath(file, false, h); r != dos::kOk)
    return {kUndoRefused, Refusal(file, "it cannot be opened (error " + std::to_string(r) + ")")};
  std::string done;
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    const Kept& k = c.files[i];
    if (const dos::IoResult r = dos::PutBack(dos, h, k); r != dos::kOk) {
      dos.Close(h);
      std::string left;
      for (std::size_t j = i; j < c.files.size(); ++j) left += "\n  " + Named(c.files[j]);
      return {kUndoIncomplete, "korvex: " + file + ": " + Named(k) + " could not be put back (error " +
                                   std::to_string(r) + ")" + (done.empty() ? "" : "; put back:" + done) +
                                   "\nnot put back:" + left +
                                   "\nrun the undo again with --force once the cause is mended"};
    }
    done += "\n  " + Named(k) + (k.existed ? "" : ", deleted: it did not exist before the run");
  }
  dos.Close(h);
  return {0, "korvex: put back " + Count(c.files.size(), "file", "files") + " from " + file + ":" + done};
}

UndoOutcome PutFilesBackUnderLock(SessionState& s, const dos::UndoFileContents& c, const std::string& file,
                                  bool force) {
  // The run held the job lock on its lock drive; so does its undo, wherever
  // it is started.
  s.settings.MultiUser = true;
  s.settings.LockDrive = c.head.lock_drive;
  s.dos.MapDrive(c.head.lock_drive, c.head.lock_directory);
  TakeLock(s, kJobLock);
  if (s.locks.LockBusy) return {kUndoRefused, Refusal(file, "the job lock was not taken (Esc)")};
  UndoOutcome out = PutFilesBack(s.dos, c, file, force);
  ReleaseLock(s, kJobLock);
  return out;
}

int RunUndo(dos::Dos& dos, std::string_view initials, const std::string& file, bool force) {
  const std::string path = dos.AbsolutePath(file);
  dos::UndoFileContents c;
  if (const dos::IoResult r = dos::ReadUndoFile(dos, path, c); r != dos::kOk) {
    std::fprintf(stderr, "%s\n", Refusal(file, "it cannot be read (error " + std::to_string(r) + ")").c_str());
    return kUndoRefused;
  }
  UndoOutcome out = CheckUndoFile(c, file, force);
  if (out.code == 0 && (!c.has_head || !c.head.multi_user || c.files.empty())) out = PutFilesBack(dos, c, path, force);
  if (out.code != 0 || !out.message.empty()) {
    std::fprintf(stderr, "%s\n", out.message.c_str());
    return out.code;
  }
  const int code =
      RunOnTerminal(dos, initials, [&](SessionState& s) { out = PutFilesBackUnderLock(s, c, path, force); });
  if (!out.message.empty()) std::fprintf(stderr, "%s\n", out.message.c_str());
  return code != 0 ? code : out.code;
}

}  // namespace korvex
