// The change log: a shim that lists every change the run makes to a data
// file, field by field, for the report. It sees each operation on its way
// down, reads the bytes a write replaces from the files below (in a dry run
// the overlay, which shows what the run has left) and lists one entry for
// each changed field, from its first old value to its latest one; files
// created, truncated, renamed and deleted are entries of their own. A job
// names the fields of its records with a FileLayout (changes/layouts.h),
// which reaches the log through Describe.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "changes/file_table.h"
#include "changes/layouts.h"
#include "dos/forwarding_files.h"

namespace korvex::changes {

class ChangeLog final : public dos::ForwardingFiles {
 public:
  // The field of a change that is no field of the record's layout: bytes
  // no field covers.
  static constexpr int kNoField = -1;

  // explain: a report is asked for, and the jobs say why they make each
  // change.
  ChangeLog(FileTable& table, dos::Files& below, bool explain)
      : ForwardingFiles(below), table_(table), explain_(explain) {}

  IoResult OpenExisting(std::string_view name, bool writable, int& handle) override;
  IoResult Create(std::string_view name, int& handle) override;
  IoResult CreateBeside(std::string_view file, std::string_view temp, int& handle) override;
  IoResult WriteAt(int handle, std::int64_t offset, std::span<const std::uint8_t> data, std::size_t& put) override;
  // Listed as truncated only when the cut shortens the file.
  IoResult Truncate(int handle, std::int64_t bytes) override;
  IoResult Close(int handle) override;
  IoResult Delete(std::string_view name) override;
  IoResult Rename(std::string_view from, std::string_view to) override;
  IoResult ReplaceByRename(std::string_view temp, std::string_view file) override;
  void Describe(int handle, const FileLayout* layout) override;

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
  const std::vector<Change>& Changes() const { return changes_; }
  // A field's name as the report gives it: "ReminderLinks[3]", "bytes 2-71".
  static std::string FieldName(const Change& c);

 private:
  // A file open for writing: its number and how its records are laid out.
  struct OpenFile {
    int file = kUnknownFile;
    const FileLayout* layout = nullptr;
  };
  // A record being written: its file, number, place in the file and layout.
  struct RecordAt {
    int file = kUnknownFile;
    std::int64_t record = 0;
    std::int64_t base = 0;
    const RecordLayout* layout = nullptr;
  };
  // Where changed bytes are in a record: a field (an element of an array of
  // fields), or bytes no field covers, or the whole record.
  struct Place {
    int field = kNoField;
    int element = 0;
    std::uint16_t offset = 0;
    std::uint16_t width = 0;
  };
  // The key of field_changes_ for the record itself, written where no whole
  // record was before: beside the fields' indexes and kNoField.
  static constexpr int kWholeRecord = -2;

  // Whether name exists now, as the files below see it; on_disk when they
  // cannot tell.
  bool ExistsNow(std::string_view name, bool on_disk) const;
  // A file created, or emptied by a create over it.
  void NoteMade(int file, bool existed);
  // A file renamed, over an existing one when replaced.
  void NoteMoved(int from, int to, bool replaced);
  void NoteFile(What what, int file, int to = kUnknownFile, bool replaced = false);
  void NoteRecord(const RecordAt& at, std::span<const std::uint8_t> old, std::size_t old_got,
                  std::span<const std::uint8_t> now, std::size_t record_size);
  void NoteBytes(const RecordAt& at, Place place, std::span<const std::uint8_t> old, std::span<const std::uint8_t> now);
  // Lists c, with what the job is explaining now as its why.
  void Record(Change c);

  FileTable& table_;
  bool explain_;
  std::vector<Why> pending_why_;
  std::vector<Change> changes_;
  std::map<int, OpenFile> open_;  // by handle
  // The entry of a field already changed: (file, record, field, element).
  std::map<std::tuple<int, std::int64_t, int, int>, std::size_t> field_changes_;
  std::vector<std::uint8_t> old_;  // the old bytes of the record being written
};

}  // namespace korvex::changes
