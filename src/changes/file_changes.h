// The record of changes: every change a job makes to a data file (a record
// written, a file created, truncated, renamed or deleted) passes through
// here from RecordFile, which knows the file, the record number and the new
// bytes; the old bytes are read here. The record keeps one entry for each
// changed field and, in a dry run, one copy of each changed record; the
// options --dry-run, --report and --undo-file are views of it:
//   - a dry run keeps every change in memory instead of on disk, and later
//     reads and sizes of the same run see what the real run would;
//   - the report lists the entries and the totals of each file;
//   - the undo file receives each file's whole content before its first
//     change (dos/undo_file.h).
// A job names the fields of its records with a FileLayout (changes/layouts.h),
// given to its RecordFiles when it opens them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "changes/layouts.h"
#include "dos/dos.h"
#include "dos/undo_file.h"

namespace korvex::changes {

using dos::Dos;
using dos::IoResult;
using dos::kOk;
using dos::UndoHead;
using dos::UndoWriter;

class FileChanges {
 public:
  // A file's number before the record of changes knows the file, and the
  // handle of no open file.
  static constexpr int kUnknownFile = -1;
  static constexpr int kNoHandle = -1;
  // The field of a change that is no field of the record's layout: bytes
  // no field covers.
  static constexpr int kNoField = -1;
  // A dry run's handles are numbers of this record's own, below kNoHandle,
  // so that none of them is a descriptor.
  static bool InMemory(int handle) { return handle < kNoHandle; }

  struct Options {
    bool dry_run = false;
    std::string undo_path;    // absolute; empty: no undo file
    std::string report_path;  // absolute; empty: no report file
    bool explain = false;     // a report is asked for: the jobs say why they make each change
  };
  explicit FileChanges(Dos& dos, Options options);
  ~FileChanges();
  FileChanges(const FileChanges&) = delete;
  FileChanges& operator=(const FileChanges&) = delete;

  bool DryRun() const { return dry_run_; }
  // Creates the undo file; 80 when it exists. Before the job starts.
  IoResult StartUndoFile();
  // Set when the job came to a file that is the report or the undo file:
  // what it is. The job was refused that file before anything changed it.
  const std::string& Clash() const { return clash_; }
  const std::string& UndoPath() const { return undo_.Path(); }
  // Where the run is, for the report and the undo file; known once the
  // settings are read.
  void SetRun(const UndoHead& run) {
    run_ = run;
    run_known_ = true;
    undo_.SetHead(run);
  }
  bool RunKnown() const { return run_known_; }
  const UndoHead& Run() const { return run_; }

  // RecordFile's operations. handle is the file's descriptor, or in a dry
  // run a number of this record's own (InMemory); file is this record's
  // number for the file, kUnknownFile until the first change.
  //
  // An existing file, for reading and writing or for reading only. A dry
  // run opens it as the run has left it, and for reading only also where
  // the real run could not write; otherwise a file opened for reading only
  // goes straight to the system, since nothing it does is a change.
  IoResult Open(std::string_view name, bool writable, int& handle, int& file);
  IoResult Create(std::string_view name, int& handle, int& file);  // creates or truncates
  // Creates or truncates temp beside beside (Dos::CreateBeside).
  IoResult CreateBeside(std::string_view beside, std::string_view temp, int& handle, int& file);
  IoResult Read(int handle, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got);
  // Record record of record_size bytes at its place; layout names its fields.
  IoResult Write(std::string_view name, int handle, int& file, std::int64_t record, std::size_t record_size,
                 const FileLayout* layout, std::span<const std::uint8_t> data, std::size_t& put);
  IoResult Size(int handle, std::int64_t& bytes);
  // Cuts (or extends) the file open on handle to bytes; listed as truncated
  // only when that shortens it.
  IoResult Truncate(std::string_view name, int handle, int& file, std::int64_t bytes);
  IoResult Flush(int handle);
  IoResult Close(int handle);
  IoResult Delete(std::string_view name);
  IoResult Rename(std::string_view from, std::string_view to);
  // temp, made beside file, takes file's place (Dos::ReplaceByRename).
  IoResult ReplaceByRename(std::string_view temp, std::string_view file);
  // The file as it is now into the undo file, if there is one.
  IoResult Preserve(std::string_view name);

  // Set when the undo file could not take a file's copy: the change was not
  // made, and the run must stop. Taken (and cleared) by RecordFile.
  IoResult TakeUndoFailure() {
    const IoResult e = undo_failure_;
    undo_failure_ = kOk;
    return e;
  }
  // What went wrong with the undo file, for the line after the run.
  const std::string& UndoProblem() const { return undo_problem_; }

  // Why a change is made: a number of the problem table (common/problems.h),
  // its sentence, and whether the problem arose during the run, from an
  // earlier change of the same run.
  struct Why {
    std::uint8_t code = 0;
    std::string text;
    bool cascade = false;
  };
  // True when a report is asked for: only then do the jobs build their
  // explanations.
  bool Explaining() const { return explain_; }
  // The changes that follow, until EndExplanation, carry why; Also adds a
  // further problem that the same changes repair.
  void Explain(Why why) {
    pending_why_.clear();
    pending_why_.push_back(std::move(why));
  }
  void ExplainAlso(Why why) { pending_why_.push_back(std::move(why)); }
  void EndExplanation() { pending_why_.clear(); }

  // The end of the run: the undo file gets the state each file was left in.
  IoResult Finish(int exit_code);

  // What the views read.
  enum class What : std::uint8_t { kField, kRecord, kCreated, kTruncated, kRenamed, kDeleted };
  struct Change {
    What what = What::kField;
    int file = kUnknownFile;
    std::int64_t record = -1;  // kField and kRecord only
    const RecordLayout* layout = nullptr;
    int field = kNoField;                 // index into layout->fields, or kNoField
    int element = 0;                      // 1-based in an array; 0 for a single field
    std::uint16_t offset = 0, width = 0;  // in the record
    std::int64_t at = 0;                  // in the file
    bool had_old = false;                 // the old bytes were all there
    std::vector<std::uint8_t> old_bytes, new_bytes;
    int to = kUnknownFile;  // kRenamed: the file of the new name
    bool replaced = false;  // kRenamed over an existing file
    bool removed = false;   // the field is back to its old value: no change
    std::vector<Why> why;   // why it was made, the main problem first; empty when not told
  };
  struct File {
    std::string name;  // DOS name, as first used
    std::string path;  // absolute host path
    bool existed = false;
    std::int64_t size_before = 0;
    std::int64_t records_written = 0;
    bool created = false, truncated = false, deleted = false;
    // Created, or emptied by a create over it, by this run: its records are
    // not listed one by one. A file cut behind its records is not rewritten.
    bool rewritten = false;
    bool changed = false;  // anything at all changed: the report lists the file
    bool kept = false;     // its copy is in the undo file
  };
  const std::vector<Change>& Changes() const { return changes_; }
  const std::vector<File>& Files() const { return files_; }
  // The file's size now, as the run sees it; nothing when it does not exist.
  std::optional<std::int64_t> SizeNow(int file);
  // A field's name as the report gives it: "ReminderLinks[3]", "bytes 2-71".
  static std::string FieldName(const Change& c);

 private:
  // A file's content in a dry run: the bytes of a real file up to
  // base_size, with the chunks the run wrote over them, none overlapping,
  // and zeros in any gap.
  struct Shadow {
    std::string base;  // the real file whose bytes show through; empty: none
    std::int64_t base_size = 0;
    std::int64_t size = 0;
    std::map<std::int64_t, std::vector<std::uint8_t>> chunks;  // by offset
  };
  // A file open in a dry run: its content and the real file under it.
  struct OpenFile {
    bool used = false;
    int fd = kNoHandle;
    std::shared_ptr<Shadow> content;
  };
  int Track(std::string_view name, bool& ok, IoResult& error);
  int TrackPath(std::string_view name, const std::string& path);
  IoResult Made(int file, bool exists, std::function<IoResult()> create, int& handle);
  IoResult Moved(int from, bool from_exists, int to, bool to_exists, bool over, std::function<IoResult()> rename);
  IoResult Keep(int file);
  // The first in-memory handle, and the one of each slot of open_.
  static constexpr int kFirstInMemory = kNoHandle - 1;
  OpenFile& Opened(int handle) { return open_[static_cast<std::size_t>(kFirstInMemory - handle)]; }
  int NewHandle(int fd, std::shared_ptr<Shadow> content);
  // What a path holds in a dry run: false when nothing exists there.
  bool ExistsNow(int file, bool on_disk) const;
  IoResult ContentAt(int file, std::shared_ptr<Shadow>& content);
  IoResult ReadShadow(Shadow& sh, int fd, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got);
  IoResult StoreShadow(Shadow& sh, int fd, std::int64_t offset, std::span<const std::uint8_t> data);
  void NoteRecord(int file, std::int64_t record, std::size_t record_size, const FileLayout* layout,
                  std::span<const std::uint8_t> old, std::size_t old_got, std::span<const std::uint8_t> now);
  void NoteBytes(int file, std::int64_t record, std::int64_t at, const RecordLayout* layout, int field, int element,
                 std::uint16_t offset, std::uint16_t width, std::span<const std::uint8_t> old,
                 std::span<const std::uint8_t> now);

  Dos& dos_;
  bool dry_run_;
  std::string undo_path_;
  std::string report_path_;
  std::string clash_;
  UndoWriter undo_;
  UndoHead run_;
  bool run_known_ = false;
  IoResult undo_failure_ = kOk;
  bool explain_ = false;
  std::vector<Why> pending_why_;
  // Lists c, with what the job is explaining now as its why.
  void Record(Change c);
  std::string undo_problem_;

  std::vector<File> files_;
  std::map<std::string, int> by_path_;
  std::vector<Change> changes_;
  // The key of field_changes_ for the record itself, written where no whole
  // record was before: beside the fields' indexes and kNoField.
  static constexpr int kWholeRecord = -2;
  // The entry of a field already changed: (file, record, field, element).
  std::map<std::tuple<int, std::int64_t, int, int>, std::size_t> field_changes_;
  // A dry run's view of each path it used: overlaid once the run has used
  // it, and then the content there, none when nothing exists there. The
  // contents are shared with the files open on them, as a file system's
  // files are with their descriptors.
  struct PathState {
    bool overlaid = false;
    std::shared_ptr<Shadow> content;
  };
  std::vector<PathState> paths_;   // by file
  std::vector<OpenFile> open_;     // by dry-run handle
  std::vector<std::uint8_t> old_;  // the old bytes of the record being written
};

}  // namespace korvex::changes
