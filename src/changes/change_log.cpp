/*
 * Stands in front of another file layer, reached through Below(), passes each operation on and
 * lists in changes_ what it altered. Opening for writing or creating enters the handle in open_,
 * which is how WriteAt and Truncate later know the file. WriteAt reads the old bytes before they
 * are replaced, NoteRecord splits the difference into fields and loose bytes, and NoteBytes folds
 * repeated changes of one place into a single entry. Creating, deleting, renaming and shortening
 * are listed as changes of the file as a whole, with flags set in table_.
 */
#include "changes/change_log.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace korvex::changes {

// Entries are added at the end and must keep their places, because field_changes_ refers to them
// by position.
void ChangeLog::Record(Change c) {
  c.why = pending_why_;
  changes_.push_back(std::move(c));
}

// The layer below has the first word; on_disk is the fallback when it cannot tell.
bool ChangeLog::ExistsNow(std::string_view name, bool on_disk) const {
  bool exists = false;
  std::int64_t bytes = 0;
  return Below().SizeOfName(name, exists, bytes) == kOk ? exists : on_disk;
}

void ChangeLog::NoteFile(What what, int file, int to, bool replaced) {
  Change c;
  c.what = what;
  c.file = file;
  c.to = to;
  c.replaced = replaced;
  Record(std::move(c));
}

void ChangeLog::NoteMoved(int from, int to, bool replaced) {
  table_[from].changed = true;
  table_[to].changed = true;
  NoteFile(What::kRenamed, from, to, replaced);
}

// Setting rewritten makes WriteAt stop reading and listing old bytes for this file; its records
// are still counted.
void ChangeLog::NoteMade(int file, bool existed) {
  File& f = table_[file];
  (existed ? f.truncated : f.created) = true;
  f.rewritten = true;
  f.changed = true;
  NoteFile(existed ? What::kTruncated : What::kCreated, file);
}

IoResult ChangeLog::OpenExisting(std::string_view name, bool writable, int& handle) {
  // A file opened for reading only is never changed through its handle.
  if (!writable) return Below().OpenExisting(name, false, handle);
  int file = kUnknownFile;
  const IoResult r = table_.OpenTracked(Below(), name, handle, file);
  // The layout is empty until Describe supplies one; changes written before that are listed as
  // bytes.
  if (r == kOk) open_[handle] = OpenFile{file, nullptr};
  return r;
}

IoResult ChangeLog::Create(std::string_view name, int& handle) {
  bool exists = false;
  IoResult error = kOk;
  const int file = table_.Track(name, exists, error);
  if (file == kUnknownFile) {
    handle = -1;
    return error;
  }
  // Has to be asked before the create below, after which the name exists in either case and a
  // truncated file could not be told from a new one.
  exists = ExistsNow(name, exists);
  if (const IoResult r = Below().Create(name, handle); r != kOk) return r;
  open_[handle] = OpenFile{file, nullptr};
  NoteMade(file, exists);
  return kOk;
}

IoResult ChangeLog::CreateBeside(std::string_view beside, std::string_view temp, int& handle) {
  handle = -1;
  const FileTable::Replacing replacing = table_.TrackReplacement(*this, beside, temp, false);
  const dos::Replacement& where = replacing.where;
  if (where.error != kOk) return where.error;
  const int file = replacing.temp;
  bool exists = false;
  std::int64_t size = 0;
  // Looked up before the create, for the same reason as in Create.
  if (const IoResult r = Below().StatPath(where.temp, exists, size); r != kOk) return r;
  const IoResult r = Below().CreateBeside(beside, temp, handle);
  // What was there under the temporary file's name is deleted as a name
  // before the file is made anew.
  if (exists) {
    table_[file].deleted = true;
    // Listed even when the create then failed, since the old file is removed first.
    NoteFile(What::kDeleted, file);
  }
  if (r != kOk) return r;
  open_[handle] = OpenFile{file, nullptr};
  // Passed as not existing because the old file is already gone: the log then reads deleted, then
  // created.
  NoteMade(file, false);
  return kOk;
}

// The pointer is kept, not the layout. What its Of returns goes on into the entries and is used by
// FieldName, so it must outlive the log's use.
void ChangeLog::Describe(int handle, const FileLayout* layout) {
  if (const auto it = open_.find(handle); it != open_.end()) it->second.layout = layout;
  Below().Describe(handle, layout);
}

IoResult ChangeLog::WriteAt(int handle, std::int64_t offset, std::span<const std::uint8_t> data, std::size_t& put) {
  const auto it = open_.find(handle);
  // Letting empty writes pass here also keeps the division by size below from dividing by zero.
  if (it == open_.end() || data.empty()) return Below().WriteAt(handle, offset, data, put);
  const OpenFile open = it->second;
  File& f = table_[open.file];
  // The bytes the write replaces, read first; a file the run made anew has
  // none worth listing. Bytes that cannot be read are not known: the record
  // is then listed as written whole. The write goes on all the same; the
  // log never stands in the way of a repair.
  std::size_t old_got = 0;
  if (!f.rewritten) {
    old_.resize(data.size());
    if (Below().ReadAt(handle, offset, old_, old_got) != kOk) old_got = 0;
  }
  if (const IoResult r = Below().WriteAt(handle, offset, data, put); r != kOk) return r;
  // Rewritten files are counted too, but a write cut short is not.
  if (put == data.size()) ++f.records_written;
  if (f.rewritten || put == 0) return kOk;
  // A record file writes one whole record at its place.
  const std::int64_t size = static_cast<std::int64_t>(data.size());
  // Relies on each write being one whole record: 128 bytes at offset 256 are record 2, counted
  // from zero.
  const std::int64_t record = offset / size;
  const RecordAt at{open.file, record, offset, open.layout != nullptr ? open.layout->Of(record) : nullptr};
  if (put == data.size()) {
    NoteRecord(at, old_, old_got, data, data.size());
  } else {
    // Part of the record reached the file (a full disk): that part counts.
    std::vector<std::uint8_t> now(old_.begin(), old_.begin() + static_cast<std::ptrdiff_t>(old_got));
    // Builds the record as it now stands in the file. With 128 old bytes and 40 written, the first
    // 40 are new and the rest old, so just those 40 can differ. With no old bytes it is 40 long
    // and is listed as a whole record.
    now.resize(std::max(old_got, put));
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(put), now.begin());
    NoteRecord(at, old_, std::min(old_got, now.size()), now, data.size());
  }
  return kOk;
}

void ChangeLog::NoteRecord(const RecordAt& at, std::span<const std::uint8_t> old, std::size_t old_got,
                           std::span<const std::uint8_t> now, std::size_t record_size) {
  // Once a record is listed whole, later writes to it update that entry instead of adding fields
  // beside it.
  const bool whole_before = field_changes_.count({at.file, at.record, kWholeRecord, 0}) > 0;
  if (whole_before || old_got < now.size() || now.size() < record_size) {
    // Where no whole record was (past the end, or a torn one): the record
    // itself is the change, with its new bytes.
    NoteBytes(at, Place{kWholeRecord, 0, 0, static_cast<std::uint16_t>(now.size())}, old.first(old_got), now);
    return;
  }
  // Marks the bytes that belong to a field, changed or not, so that the second pass does not list
  // them again.
  std::vector<bool> covered(now.size(), false);
  if (at.layout != nullptr) {
    for (std::size_t i = 0; i < at.layout->fields.size(); ++i) {
      const FieldLayout& named = at.layout->fields[i];
      for (int e = 1; e <= named.count; ++e) {
        // Elements count from 1: with offset 10 and width 4, element 3 starts at 10 + 2 * 4 = 18.
        const std::size_t from = named.offset + static_cast<std::size_t>(e - 1) * named.width;
        // An element that would run past the record's end is left out, and its bytes fall to the
        // second pass.
        if (from + named.width > now.size()) break;
        std::fill(covered.begin() + static_cast<std::ptrdiff_t>(from),
                  covered.begin() + static_cast<std::ptrdiff_t>(from + named.width), true);
        if (std::memcmp(old.data() + from, now.data() + from, named.width) == 0 &&
            field_changes_.find({at.file, at.record, static_cast<int>(i), e}) == field_changes_.end())
          continue;
        // A field that occurs once gets element 0, which FieldName shows without an index.
        NoteBytes(at,
                  Place{static_cast<int>(i), named.count > 1 ? e : 0, static_cast<std::uint16_t>(from), named.width},
                  old.subspan(from, named.width), now.subspan(from, named.width));
      }
    }
  }
  // Bytes that no field covers, in runs of changed bytes.
  for (std::size_t from = 0; from < now.size();) {
    if (covered[from] || old[from] == now[from]) {
      ++from;
      continue;
    }
    std::size_t end = from;
    while (end < now.size() && !covered[end] && old[end] != now[end]) ++end;
    // The starting byte doubles as the element, so separate runs in one record get separate keys.
    NoteBytes(at,
              Place{kNoField, static_cast<int>(from), static_cast<std::uint16_t>(from),
                    static_cast<std::uint16_t>(end - from)},
              old.subspan(from, end - from), now.subspan(from, end - from));
    from = end;
  }
}

void ChangeLog::NoteBytes(const RecordAt& at, Place place, std::span<const std::uint8_t> old,
                          std::span<const std::uint8_t> now) {
  table_[at.file].changed = true;
  const auto key = std::make_tuple(at.file, at.record, place.field, place.element);
  if (const auto it = field_changes_.find(key); it != field_changes_.end()) {
    // One entry a field: from its first old value to its latest one.
    Change& c = changes_[it->second];
    // old_bytes stays as first seen: 5 to 7 and then 7 to 9 is listed as 5 to 9.
    c.new_bytes.assign(now.begin(), now.end());
    // Back at its first value, the entry is marked and not erased, which would shift the positions
    // in field_changes_. A later write can clear the mark.
    c.removed = c.had_old && c.old_bytes == c.new_bytes;
    if (c.why.empty()) c.why = pending_why_;
    return;
  }
  Change c;
  c.what = place.field == kWholeRecord ? What::kRecord : What::kField;
  c.file = at.file;
  c.record = at.record;
  c.layout = at.layout;
  c.field = place.field < 0 ? kNoField : place.field;
  c.element = place.field < 0 ? 0 : place.element;
  c.offset = place.offset;
  c.width = place.width;
  // Position in the file: a record at 256 and a field at 18 give 274.
  c.at = at.base + place.offset;
  c.had_old = place.field != kWholeRecord;
  c.old_bytes.assign(old.begin(), old.end());
  c.new_bytes.assign(now.begin(), now.end());
  // The size before the entry is added is the position it will get, so this must come before
  // Record.
  field_changes_.emplace(key, changes_.size());
  Record(std::move(c));
}

IoResult ChangeLog::Truncate(int handle, std::int64_t bytes) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return Below().Truncate(handle, bytes);
  const int file = it->second.file;
  std::int64_t before = 0;
  // Without the old size a shortening could not be recognised, so a failure here ends the call
  // before anything is cut.
  if (const IoResult r = Below().SizeOf(handle, before); r != kOk) return r;
  if (const IoResult r = Below().Truncate(handle, bytes); r != kOk) return r;
  // Growing a file or leaving its length alone is not listed.
  if (bytes >= before) return kOk;
  table_[file].truncated = true;
  table_[file].changed = true;
  NoteFile(What::kTruncated, file);
  return kOk;
}

IoResult ChangeLog::Close(int handle) {
  // Forgotten whatever Close returns, so that a reused handle number is not taken for this file.
  open_.erase(handle);
  return Below().Close(handle);
}

IoResult ChangeLog::Delete(std::string_view name) {
  bool exists = false;
  IoResult error = kOk;
  const int file = table_.Track(name, exists, error);
  if (file == kUnknownFile) return error;
  if (const IoResult r = Below().Delete(name); r != kOk) return r;
  table_[file].deleted = true;
  table_[file].changed = true;
  NoteFile(What::kDeleted, file);
  return kOk;
}

IoResult ChangeLog::Rename(std::string_view from, std::string_view to) {
  const FileTable::Move m = table_.TrackMove(from, to);
  if (m.to == kUnknownFile) return m.error;
  // Asked before the rename, which would make the target exist in any case.
  const bool to_exists = ExistsNow(to, m.to_exists);
  if (const IoResult r = Below().Rename(from, to); r != kOk) return r;
  NoteMoved(m.from, m.to, to_exists);
  return kOk;
}

IoResult ChangeLog::ReplaceByRename(std::string_view temp, std::string_view file) {
  const FileTable::Replacing replacing = table_.TrackReplacement(*this, file, temp, true);
  if (replacing.where.error != kOk) return replacing.where.error;
  bool to_exists = false;
  std::int64_t size = 0;
  if (const IoResult r = Below().StatPath(replacing.where.target, to_exists, size); r != kOk) return r;
  if (const IoResult r = Below().ReplaceByRename(temp, file); r != kOk) return r;
  // The temporary file is the one that moves; the file it replaces is the target.
  NoteMoved(replacing.temp, replacing.file, to_exists);
  return kOk;
}

std::string ChangeLog::FieldName(const Change& c) {
  // A whole record goes by its layout's name. Loose bytes read like "bytes 20-23" for offset 20
  // and width 4, both ends included, and an array element like its field's name followed by "[3]".
  if (c.what == What::kRecord) return c.layout != nullptr ? std::string(c.layout->name) : "record";
  if (c.field < 0 || c.layout == nullptr)
    return "bytes " + std::to_string(c.offset) + "-" + std::to_string(c.offset + c.width - 1);
  std::string name(c.layout->fields[static_cast<std::size_t>(c.field)].name);
  if (c.element > 0) name.append("[").append(std::to_string(c.element)).append("]");
  return name;
}

}  // namespace korvex::changes
