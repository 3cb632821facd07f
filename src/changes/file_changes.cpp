#include "changes/file_changes.h"

#include <algorithm>
#include <cstring>

namespace korvex::changes {

using dos::DirectoryExists;
using dos::kAccessDenied;
using dos::kFileNotFound;
using dos::kNotSameDevice;
using dos::OnOneDrive;
using dos::SameDosPlace;

FileChanges::FileChanges(Dos& dos, Options options)
    : dos_(dos),
      dry_run_(options.dry_run),
      undo_path_(std::move(options.undo_path)),
      report_path_(std::move(options.report_path)),
      explain_(options.explain) {}

FileChanges::~FileChanges() {
  for (const OpenFile& o : open_)
    if (o.used && o.fd >= 0) dos_.Close(o.fd);
}

IoResult FileChanges::StartUndoFile() {
  if (undo_path_.empty() || dry_run_) return kOk;
  return undo_.Create(dos_, undo_path_);
}

int FileChanges::TrackPath(std::string_view name, const std::string& path) {
  if (const auto it = by_path_.find(path); it != by_path_.end()) return it->second;
  File f;
  f.name = std::string(name);
  f.path = path;
  dos_.StatPath(path, f.existed, f.size_before);
  files_.push_back(std::move(f));
  paths_.emplace_back();
  const int id = static_cast<int>(files_.size() - 1);
  by_path_[path] = id;
  return id;
}

int FileChanges::Track(std::string_view name, bool& exists, IoResult& error) {
  const Dos::Resolved r = dos_.Resolve(name);
  error = r.error;
  exists = r.exists;
  if (r.error != kOk) return kUnknownFile;
  const std::string path = dos_.AbsolutePath(r.path);
  // The report and the undo file are none of the job's files; a job that
  // comes to one of them (the month of mode N is known only now) is refused
  // it before it changes anything.
  for (const auto& [own, what] : {std::pair{&report_path_, "report"}, std::pair{&undo_path_, "undo file"}}) {
    if (!own->empty() && SameDosPlace(path, *own)) {
      if (clash_.empty())
        clash_ = "the " + std::string(what) + " " + *own + " is " + std::string(name) + ", a file of the job";
      error = kAccessDenied;
      return kUnknownFile;
    }
  }
  return TrackPath(name, path);
}

IoResult FileChanges::Keep(int file) {
  File& f = files_[static_cast<std::size_t>(file)];
  if (!undo_.IsOpen() || f.kept) return kOk;
  if (f.path == undo_.Path()) {
    undo_failure_ = kAccessDenied;
    undo_problem_ = "the data file " + f.name + " is the undo file; the run stopped before changing it";
    return kAccessDenied;
  }
  const IoResult r = undo_.Keep(dos_, f.name, f.path);
  f.kept = r == kOk;
  if (r != kOk) {
    undo_failure_ = r;
    undo_problem_ = "the undo file " + undo_.Path() + " could not take the copy of " + f.name + " (" + f.path +
                    "): " + std::to_string(r) + "; the run stopped before changing it";
  }
  return r;
}

int FileChanges::NewHandle(int fd, std::shared_ptr<Shadow> content) {
  std::size_t slot = 0;
  while (slot < open_.size() && open_[slot].used) ++slot;
  if (slot == open_.size()) open_.emplace_back();
  open_[slot] = OpenFile{true, fd, std::move(content)};
  return kFirstInMemory - static_cast<int>(slot);
}

bool FileChanges::ExistsNow(int file, bool on_disk) const {
  const PathState& p = paths_[static_cast<std::size_t>(file)];
  return p.overlaid ? p.content != nullptr : on_disk;
}

IoResult FileChanges::ContentAt(int file, std::shared_ptr<Shadow>& content) {
  PathState& p = paths_[static_cast<std::size_t>(file)];
  if (!p.overlaid) {
    // The real file, as the dry run found it: its bytes show through.
    auto made = std::make_shared<Shadow>();
    made->base = files_[static_cast<std::size_t>(file)].path;
    bool exists = false;
    if (const IoResult r = dos_.StatPath(made->base, exists, made->base_size); r != kOk) return r;
    made->size = made->base_size;
    p.overlaid = true;
    p.content = std::move(made);
  }
  content = p.content;
  return kOk;
}

IoResult FileChanges::Open(std::string_view name, bool writable, int& handle, int& file) {
  handle = kNoHandle;
  file = kUnknownFile;
  if (!dry_run_ && !writable) return dos_.OpenExisting(name, false, handle);
  bool exists = false;
  IoResult error = kOk;
  file = Track(name, exists, error);
  if (file == kUnknownFile) return error;
  if (!dry_run_) return dos_.OpenExisting(name, writable, handle);
  if (!ExistsNow(file, exists)) return kFileNotFound;
  int fd = kNoHandle;
  const std::string& path = files_[static_cast<std::size_t>(file)].path;
  if (!paths_[static_cast<std::size_t>(file)].overlaid) {
    // What the real run could not open, the dry run does not open either.
    if (const IoResult r = dos_.OpenPath(path, false, fd); r != kOk) return r;
    if (const IoResult r = writable ? dos_.CheckWritable(path) : kOk; r != kOk) {
      dos_.Close(fd);
      return r;
    }
  }
  std::shared_ptr<Shadow> content;
  if (const IoResult r = ContentAt(file, content); r != kOk) {
    if (fd >= 0) dos_.Close(fd);
    return r;
  }
  if (fd < 0 && !content->base.empty())
    if (const IoResult r = dos_.OpenPath(content->base, false, fd); r != kOk) return r;
  handle = NewHandle(fd, std::move(content));
  return kOk;
}

// A file created or truncated: in a dry run a new content, or the old one
// emptied for whatever is open on it; otherwise made by create after the
// undo file has the file as it was.
IoResult FileChanges::Made(int file, bool exists, std::function<IoResult()> create, int& handle) {
  if (dry_run_) {
    exists = ExistsNow(file, exists);
    PathState& p = paths_[static_cast<std::size_t>(file)];
    if (p.content) {
      *p.content = Shadow{};
    } else {
      p.content = std::make_shared<Shadow>();
      p.overlaid = true;
    }
    handle = NewHandle(kNoHandle, p.content);
  } else {
    if (const IoResult r = Keep(file); r != kOk) return r;
    if (const IoResult r = create(); r != kOk) return r;
  }
  File& f = files_[static_cast<std::size_t>(file)];
  (exists ? f.truncated : f.created) = true;
  f.rewritten = true;
  f.changed = true;
  Change c;
  c.what = exists ? What::kTruncated : What::kCreated;
  c.file = file;
  Record(std::move(c));
  return kOk;
}

void FileChanges::Record(Change c) {
  c.why = pending_why_;
  changes_.push_back(std::move(c));
}

IoResult FileChanges::Create(std::string_view name, int& handle, int& file) {
  handle = kNoHandle;
  bool exists = false;
  IoResult error = kOk;
  file = Track(name, exists, error);
  if (file == kUnknownFile) return error;
  return Made(
      file, exists, [&] { return dos_.Create(name, handle); }, handle);
}

IoResult FileChanges::CreateBeside(std::string_view beside, std::string_view temp, int& handle, int& file) {
  handle = kNoHandle;
  file = kUnknownFile;
  const Dos::Replacement where = dos_.ReplacementOf(beside, temp);
  if (where.error != kOk) return where.error;
  file = TrackPath(temp, dos_.AbsolutePath(where.temp));
  bool exists = false;
  std::int64_t size = 0;
  if (const IoResult r = dos_.StatPath(where.temp, exists, size); r != kOk) return r;
  // What is there under the temporary file's name is deleted as a name, and
  // the file is then created anew.
  if (ExistsNow(file, exists)) {
    if (dry_run_) {
      PathState& p = paths_[static_cast<std::size_t>(file)];
      p.overlaid = true;
      p.content.reset();
    } else if (const IoResult r = Keep(file); r != kOk) {
      return r;
    }
    files_[static_cast<std::size_t>(file)].deleted = true;
    Change c;
    c.what = What::kDeleted;
    c.file = file;
    Record(std::move(c));
  }
  return Made(
      file, false, [&] { return dos_.CreateBeside(beside, temp, handle); }, handle);
}

IoResult FileChanges::ReadShadow(Shadow& sh, int fd, std::int64_t offset, std::span<std::uint8_t> out,
                                 std::size_t& got) {
  got = static_cast<std::size_t>(std::clamp<std::int64_t>(sh.size - offset, 0, static_cast<std::int64_t>(out.size())));
  if (got == 0) return kOk;
  const std::size_t from_base =
      static_cast<std::size_t>(std::clamp<std::int64_t>(sh.base_size - offset, 0, static_cast<std::int64_t>(got)));
  std::size_t read = 0;
  if (from_base > 0) {
    if (const IoResult r = dos_.ReadAt(fd, offset, out.first(from_base), read); r != kOk) return r;
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(read), out.begin() + static_cast<std::ptrdiff_t>(got), 0);
  // The chunks that overlap [offset, offset + got), in order.
  const std::int64_t end = offset + static_cast<std::int64_t>(got);
  auto it = sh.chunks.upper_bound(offset);
  if (it != sh.chunks.begin()) --it;
  for (; it != sh.chunks.end() && it->first < end; ++it) {
    const std::int64_t lo = std::max(offset, it->first);
    const std::int64_t hi = std::min(end, it->first + static_cast<std::int64_t>(it->second.size()));
    if (lo >= hi) continue;
    std::memcpy(out.data() + (lo - offset), it->second.data() + (lo - it->first), static_cast<std::size_t>(hi - lo));
  }
  return kOk;
}

IoResult FileChanges::StoreShadow(Shadow& sh, int fd, std::int64_t offset, std::span<const std::uint8_t> data) {
  const std::int64_t end = offset + static_cast<std::int64_t>(data.size());
  auto first = sh.chunks.upper_bound(offset);
  if (first != sh.chunks.begin() &&
      std::prev(first)->first + static_cast<std::int64_t>(std::prev(first)->second.size()) > offset)
    --first;
  auto last = first;
  while (last != sh.chunks.end() && last->first < end) ++last;
  if (first == last) {
    sh.chunks.emplace(offset, std::vector<std::uint8_t>(data.begin(), data.end()));
  } else if (std::next(first) == last && first->first == offset && first->second.size() == data.size()) {
    std::copy(data.begin(), data.end(), first->second.begin());  // the same record again: its one copy
  } else {
    // Overlapping writes of other sizes become one chunk over all of them.
    const std::int64_t lo = std::min(offset, first->first);
    const std::int64_t hi =
        std::max(end, std::prev(last)->first + static_cast<std::int64_t>(std::prev(last)->second.size()));
    std::vector<std::uint8_t> merged(static_cast<std::size_t>(hi - lo));
    const std::int64_t size = sh.size;
    sh.size = std::max(sh.size, hi);
    std::size_t got = 0;
    const IoResult r = ReadShadow(sh, fd, lo, merged, got);
    sh.size = size;
    if (r != kOk) return r;
    std::copy(data.begin(), data.end(), merged.begin() + (offset - lo));
    sh.chunks.erase(first, last);
    sh.chunks.emplace(lo, std::move(merged));
  }
  sh.size = std::max(sh.size, end);
  return kOk;
}

IoResult FileChanges::Read(int handle, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got) {
  if (InMemory(handle)) {
    OpenFile& o = Opened(handle);
    return ReadShadow(*o.content, o.fd, offset, out, got);
  }
  return dos_.ReadAt(handle, offset, out, got);
}

IoResult FileChanges::Size(int handle, std::int64_t& bytes) {
  if (InMemory(handle)) {
    bytes = Opened(handle).content->size;
    return kOk;
  }
  return dos_.SizeOf(handle, bytes);
}

IoResult FileChanges::Write(std::string_view name, int handle, int& file, std::int64_t record, std::size_t record_size,
                            const FileLayout* layout, std::span<const std::uint8_t> data, std::size_t& put) {
  put = 0;
  if (file == kUnknownFile) {
    bool exists = false;
    IoResult error = kOk;
    file = Track(name, exists, error);
    if (file == kUnknownFile) return error;
  }
  if (!dry_run_)
    if (const IoResult r = Keep(file); r != kOk) return r;
  File& f = files_[static_cast<std::size_t>(file)];
  const std::int64_t offset = record * static_cast<std::int64_t>(record_size);
  // The bytes the write replaces, read first; a file the run made anew has
  // none worth listing.
  // Bytes that cannot be read are not known: the record is then listed as
  // written whole. The write goes on all the same; the record never stands
  // in the way of a repair.
  std::size_t old_got = 0;
  if (!f.rewritten) {
    old_.resize(data.size());
    if (Read(handle, offset, old_, old_got) != kOk) old_got = 0;
  }
  if (dry_run_) {
    OpenFile& o = Opened(handle);
    if (const IoResult r = StoreShadow(*o.content, o.fd, offset, data); r != kOk) return r;
    put = data.size();
  } else if (const IoResult r = dos_.WriteAt(handle, offset, data, put); r != kOk) {
    return r;
  }
  if (put == data.size()) ++f.records_written;
  if (f.rewritten || put == 0) return kOk;
  if (put == data.size()) {
    NoteRecord(file, record, record_size, layout, old_, old_got, data);
  } else {
    // Part of the record reached the file (a full disk): that part counts.
    std::vector<std::uint8_t> now(old_.begin(), old_.begin() + static_cast<std::ptrdiff_t>(old_got));
    now.resize(std::max(old_got, put));
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(put), now.begin());
    NoteRecord(file, record, record_size, layout, old_, std::min(old_got, now.size()), now);
  }
  return kOk;
}

void FileChanges::NoteRecord(int file, std::int64_t record, std::size_t record_size, const FileLayout* layout,
                             std::span<const std::uint8_t> old, std::size_t old_got,
                             std::span<const std::uint8_t> now) {
  const RecordLayout* rl = layout != nullptr ? layout->Of(record) : nullptr;
  const std::int64_t base = record * static_cast<std::int64_t>(record_size);
  const bool whole_before = field_changes_.count({file, record, kWholeRecord, 0}) > 0;
  if (whole_before || old_got < now.size() || now.size() < record_size) {
    // Where no whole record was (past the end, or a torn one): the record
    // itself is the change, with its new bytes.
    NoteBytes(file, record, base, rl, kWholeRecord, 0, 0, static_cast<std::uint16_t>(now.size()), old.first(old_got),
              now);
    return;
  }
  std::vector<bool> covered(now.size(), false);
  if (rl != nullptr) {
    for (std::size_t i = 0; i < rl->fields.size(); ++i) {
      const FieldLayout& named = rl->fields[i];
      for (int e = 1; e <= named.count; ++e) {
        const std::size_t at = named.offset + static_cast<std::size_t>(e - 1) * named.width;
        if (at + named.width > now.size()) break;
        std::fill(covered.begin() + static_cast<std::ptrdiff_t>(at),
                  covered.begin() + static_cast<std::ptrdiff_t>(at + named.width), true);
        if (std::memcmp(old.data() + at, now.data() + at, named.width) == 0 &&
            field_changes_.find({file, record, static_cast<int>(i), e}) == field_changes_.end())
          continue;
        NoteBytes(file, record, base, rl, static_cast<int>(i), named.count > 1 ? e : 0, static_cast<std::uint16_t>(at),
                  named.width, old.subspan(at, named.width), now.subspan(at, named.width));
      }
    }
  }
  // Bytes that no field covers, in runs of changed bytes.
  for (std::size_t at = 0; at < now.size();) {
    if (covered[at] || old[at] == now[at]) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < now.size() && !covered[end] && old[end] != now[end]) ++end;
    NoteBytes(file, record, base, rl, kNoField, static_cast<int>(at), static_cast<std::uint16_t>(at),
              static_cast<std::uint16_t>(end - at), old.subspan(at, end - at), now.subspan(at, end - at));
    at = end;
  }
}

void FileChanges::NoteBytes(int file, std::int64_t record, std::int64_t at, const RecordLayout* layout, int field,
                            int element, std::uint16_t offset, std::uint16_t width, std::span<const std::uint8_t> old,
                            std::span<const std::uint8_t> now) {
  files_[static_cast<std::size_t>(file)].changed = true;
  const auto key = std::make_tuple(file, record, field, element);
  if (const auto it = field_changes_.find(key); it != field_changes_.end()) {
    // One entry a field: from its first old value to its latest one.
    Change& c = changes_[it->second];
    c.new_bytes.assign(now.begin(), now.end());
    c.removed = c.had_old && c.old_bytes == c.new_bytes;
    if (c.why.empty()) c.why = pending_why_;
    return;
  }
  Change c;
  c.what = field == kWholeRecord ? What::kRecord : What::kField;
  c.file = file;
  c.record = record;
  c.layout = layout;
  c.field = field < 0 ? kNoField : field;
  c.element = field < 0 ? 0 : element;
  c.offset = offset;
  c.width = width;
  c.at = at + offset;
  c.had_old = field != kWholeRecord;
  c.old_bytes.assign(old.begin(), old.end());
  c.new_bytes.assign(now.begin(), now.end());
  field_changes_.emplace(key, changes_.size());
  Record(std::move(c));
}

IoResult FileChanges::Truncate(std::string_view name, int handle, int& file, std::int64_t bytes) {
  if (file == kUnknownFile) {
    bool exists = false;
    IoResult error = kOk;
    file = Track(name, exists, error);
    if (file == kUnknownFile) return error;
  }
  std::int64_t before = 0;
  if (const IoResult r = Size(handle, before); r != kOk) return r;
  if (dry_run_) {
    Shadow& sh = *Opened(handle).content;
    // The bytes behind the cut are gone; a later extension reads zeros there.
    sh.base_size = std::min(sh.base_size, bytes);
    sh.chunks.erase(sh.chunks.lower_bound(bytes), sh.chunks.end());
    if (!sh.chunks.empty()) {
      auto& [at, chunk] = *std::prev(sh.chunks.end());
      if (at + static_cast<std::int64_t>(chunk.size()) > bytes) chunk.resize(static_cast<std::size_t>(bytes - at));
    }
    sh.size = bytes;
  } else {
    if (const IoResult r = Keep(file); r != kOk) return r;
    if (const IoResult r = dos_.Truncate(handle, bytes); r != kOk) return r;
  }
  if (bytes >= before) return kOk;
  File& f = files_[static_cast<std::size_t>(file)];
  f.truncated = true;
  f.changed = true;
  Change c;
  c.what = What::kTruncated;
  c.file = file;
  Record(std::move(c));
  return kOk;
}

IoResult FileChanges::Flush(int handle) {
  if (dry_run_) return kOk;
  return dos_.Flush(handle);
}

IoResult FileChanges::Close(int handle) {
  if (!InMemory(handle)) return dos_.Close(handle);
  OpenFile& o = Opened(handle);
  const IoResult r = o.fd >= 0 ? dos_.Close(o.fd) : kOk;
  o = OpenFile{};
  return r;
}

IoResult FileChanges::Delete(std::string_view name) {
  bool exists = false;
  IoResult error = kOk;
  const int file = Track(name, exists, error);
  if (file == kUnknownFile) return error;
  if (dry_run_) {
    PathState& p = paths_[static_cast<std::size_t>(file)];
    if (!ExistsNow(file, exists)) return kFileNotFound;
    if (!p.overlaid && DirectoryExists(files_[static_cast<std::size_t>(file)].path)) return kAccessDenied;
    p.overlaid = true;
    p.content.reset();  // what is open on it keeps it
  } else {
    if (const IoResult r = Keep(file); r != kOk) return r;
    if (const IoResult r = dos_.Delete(name); r != kOk) return r;
  }
  files_[static_cast<std::size_t>(file)].deleted = true;
  files_[static_cast<std::size_t>(file)].changed = true;
  Change c;
  c.what = What::kDeleted;
  c.file = file;
  Record(std::move(c));
  return kOk;
}

// A file renamed: in a dry run its content moves to the new path; otherwise
// rename runs after the undo file has both paths as they were.
IoResult FileChanges::Moved(int a, bool from_exists, int b, bool to_exists, bool over,
                            std::function<IoResult()> rename) {
  if (dry_run_) {
    if (!ExistsNow(a, from_exists)) return kFileNotFound;
    to_exists = ExistsNow(b, to_exists);
    if ((to_exists && !over) || a == b) return kAccessDenied;
    std::shared_ptr<Shadow> content;
    if (const IoResult r = ContentAt(a, content); r != kOk) return r;
    paths_[static_cast<std::size_t>(b)] = PathState{true, std::move(content)};
    paths_[static_cast<std::size_t>(a)] = PathState{true, nullptr};
  } else {
    if (const IoResult r = Keep(a); r != kOk) return r;
    if (const IoResult r = Keep(b); r != kOk) return r;
    if (const IoResult r = rename(); r != kOk) return r;
  }
  files_[static_cast<std::size_t>(a)].changed = true;
  files_[static_cast<std::size_t>(b)].changed = true;
  Change c;
  c.what = What::kRenamed;
  c.file = a;
  c.to = b;
  c.replaced = to_exists;
  Record(std::move(c));
  return kOk;
}

IoResult FileChanges::Rename(std::string_view from, std::string_view to) {
  bool from_exists = false, to_exists = false;
  IoResult error = kOk;
  const int a = Track(from, from_exists, error);
  if (a == kUnknownFile) return error;
  const int b = Track(to, to_exists, error);
  if (b == kUnknownFile) return error;
  if (dry_run_ && !OnOneDrive(from, to) && ExistsNow(a, from_exists)) return kNotSameDevice;
  return Moved(a, from_exists, b, to_exists, false, [&] { return dos_.Rename(from, to); });
}

IoResult FileChanges::ReplaceByRename(std::string_view temp, std::string_view file) {
  const Dos::Replacement where = dos_.ReplacementOf(file, temp);
  if (where.error != kOk) return where.error;
  const int a = TrackPath(temp, dos_.AbsolutePath(where.temp));
  const int b = TrackPath(file, dos_.AbsolutePath(where.target));
  bool from_exists = false, to_exists = false;
  std::int64_t size = 0;
  if (const IoResult r = dos_.StatPath(where.temp, from_exists, size); r != kOk) return r;
  if (const IoResult r = dos_.StatPath(where.target, to_exists, size); r != kOk) return r;
  return Moved(a, from_exists, b, to_exists, true, [&] { return dos_.ReplaceByRename(temp, file); });
}

IoResult FileChanges::Preserve(std::string_view name) {
  bool exists = false;
  IoResult error = kOk;
  const int file = Track(name, exists, error);
  if (file == kUnknownFile) return error;
  return dry_run_ ? kOk : Keep(file);
}

IoResult FileChanges::Finish(int exit_code) {
  if (!undo_.IsOpen()) return kOk;
  const IoResult r = undo_.Close(dos_, exit_code);
  if (r != kOk && undo_problem_.empty())
    undo_problem_ = "the undo file " + undo_.Path() + " could not take its closing checksums: " + std::to_string(r);
  return r;
}

std::optional<std::int64_t> FileChanges::SizeNow(int file) {
  if (const PathState& p = paths_[static_cast<std::size_t>(file)]; p.overlaid) {
    if (!p.content) return std::nullopt;
    return p.content->size;
  }
  bool exists = false;
  std::int64_t bytes = 0;
  if (dos_.StatPath(files_[static_cast<std::size_t>(file)].path, exists, bytes) != kOk || !exists) return std::nullopt;
  return bytes;
}

std::string FileChanges::FieldName(const Change& c) {
  if (c.what == What::kRecord) return c.layout != nullptr ? std::string(c.layout->name) : "record";
  if (c.field < 0 || c.layout == nullptr)
    return "bytes " + std::to_string(c.offset) + "-" + std::to_string(c.offset + c.width - 1);
  std::string name(c.layout->fields[static_cast<std::size_t>(c.field)].name);
  if (c.element > 0) name.append("[").append(std::to_string(c.element)).append("]");
  return name;
}

}  // namespace korvex::changes
