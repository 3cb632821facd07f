/*
 * Gives each file one number, its index in files_, and finds it again by absolute path, so that
 * the shims can share their notes on it. Names go through Track, which resolves them and refuses
 * the run's own files; paths already worked out go straight to TrackPath. Tracking must come
 * before the change, since existence and size are noted at the first meeting and not read again.
 */
#include "changes/file_table.h"

#include <utility>

namespace korvex::changes {

using dos::kAccessDenied;
using dos::SameDosPlace;

int FileTable::TrackPath(std::string_view name, const std::string& path) {
  // A second name for the same path gets the same number, and the first name stays.
  if (const int known = FindPath(path); known != kUnknownFile) return known;
  File f;
  f.name = std::string(name);
  f.path = path;
  dos_.StatPath(path, f.existed, f.size_before);
  files_.push_back(std::move(f));
  // Files are never removed, so a number stays good: the first file is 0, the next 1. Hold the
  // number rather than a File reference, which a later push_back can invalidate.
  const int id = static_cast<int>(files_.size() - 1);
  by_path_[path] = id;
  return id;
}

int FileTable::Track(std::string_view name, bool& exists, IoResult& error) {
  const dos::Resolved r = dos_.Resolve(name);
  error = r.error;
  exists = r.exists;
  if (r.error != kOk) return kUnknownFile;
  const std::string path = dos_.AbsolutePath(r.path);
  // The report and the undo file are none of the job's files; a job that
  // comes to one of them (the month of mode N is known only now) is refused
  // it before it changes anything.
  for (const auto& [own, what] : {std::pair{&report_path_, "report"}, std::pair{&undo_path_, "undo file"}}) {
    if (!own->empty() && SameDosPlace(path, *own)) {
      // The first clash is the one told; later ones are refused just the same.
      if (clash_.empty())
        clash_ = "the " + std::string(what) + " " + *own + " is " + std::string(name) + ", a file of the job";
      error = kAccessDenied;
      return kUnknownFile;
    }
  }
  return TrackPath(name, path);
}

IoResult FileTable::OpenTracked(dos::Files& files, std::string_view name, int& handle, int& file) {
  handle = -1;
  bool exists = false;
  IoResult error = kOk;
  file = Track(name, exists, error);
  if (file == kUnknownFile) return error;
  return files.OpenExisting(name, true, handle);
}

FileTable::Move FileTable::TrackMove(std::string_view from, std::string_view to) {
  Move m;
  m.from = Track(from, m.from_exists, m.error);
  // A from that fails leaves to unknown as well, so callers need to test only to.
  if (m.from != kUnknownFile) m.to = Track(to, m.to_exists, m.error);
  return m;
}

FileTable::Replacing FileTable::TrackReplacement(const dos::Files& files, std::string_view file, std::string_view temp,
                                                 bool target) {
  Replacing r;
  r.where = files.ReplacementOf(file, temp);
  if (r.where.error != kOk) return r;
  r.temp = TrackPath(temp, files.AbsolutePath(r.where.temp));
  if (target) r.file = TrackPath(file, files.AbsolutePath(r.where.target));
  return r;
}

std::optional<std::int64_t> FileTable::SizeOnDisk(int file) const {
  bool exists = false;
  std::int64_t bytes = 0;
  // A failed look at the path counts as no file.
  if (dos_.StatPath((*this)[file].path, exists, bytes) != kOk || !exists) return std::nullopt;
  return bytes;
}

int FileTable::Find(std::string_view name) const {
  const dos::Resolved r = dos_.Resolve(name);
  if (r.error != kOk) return kUnknownFile;
  return FindPath(dos_.AbsolutePath(r.path));
}

int FileTable::FindPath(const std::string& path) const {
  const auto it = by_path_.find(path);
  return it != by_path_.end() ? it->second : kUnknownFile;
}

}  // namespace korvex::changes
