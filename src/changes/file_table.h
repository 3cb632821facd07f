// The files a record of changes knows, shared by its shims: each file has
// one number, given the first time a shim meets it, found by its absolute
// host path, and what each shim notes of it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

namespace korvex::changes {

using dos::IoResult;
using dos::kOk;

// A file's number before the record knows the file.
inline constexpr int kUnknownFile = -1;

struct File {
  std::string name;  // DOS name, as first used
  std::string path;  // absolute host path
  bool existed = false;
  std::int64_t size_before = 0;
  // What the change log notes.
  std::int64_t records_written = 0;
  bool created = false, truncated = false, deleted = false;
  // Created, or emptied by a create over it, by this run: its records are
  // not listed one by one. A file cut behind its records is not rewritten.
  bool rewritten = false;
  bool changed = false;  // anything at all changed: the report lists the file
  // What the undo keeper notes: its copy is in the undo file.
  bool kept = false;
};

class FileTable {
 public:
  // report_path and undo_path (absolute, or empty for none) are the run's own
  // files, which no job may touch.
  FileTable(dos::Dos& dos, std::string report_path, std::string undo_path)
      : dos_(dos), report_path_(std::move(report_path)), undo_path_(std::move(undo_path)) {}

  // The file that name resolves to, and whether it exists on the disk; on
  // failure kUnknownFile and the error: the name does not resolve, or it is
  // the report or the undo file (Clash tells which).
  int Track(std::string_view name, bool& exists, IoResult& error);
  // The file at an absolute path, known by name.
  int TrackPath(std::string_view name, const std::string& path);
  // Opens name for reading and writing through files, tracked first: the
  // file's number in file.
  IoResult OpenTracked(dos::Files& files, std::string_view name, int& handle, int& file);

  // The two files of a rename, tracked.
  struct Move {
    IoResult error = kOk;
    int from = kUnknownFile, to = kUnknownFile;
    bool from_exists = false, to_exists = false;
  };
  Move TrackMove(std::string_view from, std::string_view to);
  // The temporary file made beside file (Files::ReplacementOf) and, with
  // target, the file it replaces, tracked; where the replacement is made.
  struct Replacing {
    dos::Replacement where;
    int temp = kUnknownFile, file = kUnknownFile;
  };
  Replacing TrackReplacement(const dos::Files& files, std::string_view file, std::string_view temp, bool target);
  // The file that name resolves to when the record knows it already,
  // without tracking it; kUnknownFile otherwise.
  int Find(std::string_view name) const;
  int FindPath(const std::string& path) const;

  // The size of the file at its path on the disk now; nothing when there is
  // no file there.
  std::optional<std::int64_t> SizeOnDisk(int file) const;

  File& operator[](int file) { return files_[static_cast<std::size_t>(file)]; }
  const File& operator[](int file) const { return files_[static_cast<std::size_t>(file)]; }
  const std::vector<File>& Files() const { return files_; }
  std::size_t Count() const { return files_.size(); }

  // Set when the job came to a file that is the report or the undo file:
  // what it is. The job was refused that file before anything changed it.
  const std::string& Clash() const { return clash_; }

 private:
  dos::Dos& dos_;
  std::string report_path_;
  std::string undo_path_;
  std::string clash_;
  std::vector<File> files_;
  std::map<std::string, int> by_path_;
};

}  // namespace korvex::changes
