/*
 * Answers file operations from a state per path in paths_, indexed by the file numbers FileTable
 * hands out. Calls by name get a number from the table, then read or change that path's PathState;
 * opens and creates end in NewHandle, which ties a slot of open_ to the path's Shadow. Reads and
 * writes go from handle to Shadow, where ReadShadow lays written chunks over the real file's
 * bytes. Paths and handles share a Shadow by pointer, so a write through one handle shows in
 * others on that content, and a deleted file's content lasts until its last handle closes.
 */
#include "changes/dry_run.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace korvex::changes {

using dos::DirectoryExists;
using dos::kAccessDenied;
using dos::kFileNotFound;
using dos::kNotSameDevice;
using dos::OnOneDrive;

DryRunOverlay::~DryRunOverlay() {
  for (const OpenFile& o : open_)
    if (o.used && o.fd >= 0) Below().Close(o.fd);
}

// Grows paths_ first, since the table may have numbered more files since the last call. Growing
// can move the entries, so don't keep a reference across a later call; file must not be
// kUnknownFile.
DryRunOverlay::PathState& DryRunOverlay::Path(int file) {
  if (paths_.size() < table_.Count()) paths_.resize(table_.Count());
  return paths_[static_cast<std::size_t>(file)];
}

// Does not grow paths_: a file without an entry gives null, which callers treat as not overlaid
// and leave to the disk.
const DryRunOverlay::PathState* DryRunOverlay::PathOf(int file) const {
  if (file == kUnknownFile || static_cast<std::size_t>(file) >= paths_.size()) return nullptr;
  return &paths_[static_cast<std::size_t>(file)];
}

// Takes the lowest free slot, so numbers are used again after Close: slot 0 is handle -2, slot 3
// is -5. The slot owns fd from here on, and Close or the destructor closes it.
int DryRunOverlay::NewHandle(int fd, std::shared_ptr<Shadow> content) {
  std::size_t slot = 0;
  while (slot < open_.size() && open_[slot].used) ++slot;
  if (slot == open_.size()) open_.emplace_back();
  open_[slot] = OpenFile{true, fd, std::move(content)};
  return kFirstInMemory - static_cast<int>(slot);
}

// Overlaid without content means deleted or moved away in this run, so on_disk counts only until
// the path is overlaid.
bool DryRunOverlay::ExistsNow(int file, bool on_disk) const {
  const PathState* p = PathOf(file);
  return p != nullptr && p->overlaid ? p->content != nullptr : on_disk;
}

// The caller checks first that the file exists, as an overlaid path may hold null. A failed stat
// leaves the path not overlaid, so the next call asks the disk again.
IoResult DryRunOverlay::ContentAt(int file, std::shared_ptr<Shadow>& content) {
  PathState& p = Path(file);
  if (!p.overlaid) {
    // The real file, as the dry run found it: its bytes show through.
    auto made = std::make_shared<Shadow>();
    made->base = table_[file].path;
    bool exists = false;
    if (const IoResult r = Below().StatPath(made->base, exists, made->base_size); r != kOk) return r;
    made->size = made->base_size;
    p.overlaid = true;
    p.content = std::move(made);
  }
  content = p.content;
  return kOk;
}

IoResult DryRunOverlay::OpenExisting(std::string_view name, bool writable, int& handle) {
  handle = kNoHandle;
  bool exists = false;
  IoResult error = kOk;
  const int file = table_.Track(name, exists, error);
  if (file == kUnknownFile) return error;
  if (!ExistsNow(file, exists)) return kFileNotFound;
  int fd = kNoHandle;
  const std::string& path = table_[file].path;
  if (!Path(file).overlaid) {
    // What the real run could not open, the dry run does not open either.
    if (const IoResult r = Below().OpenPath(path, false, fd); r != kOk) return r;
    // The descriptor is opened for reading only, since writes stay in chunks; whether the file
    // could be written has to be asked separately.
    if (const IoResult r = writable ? Below().CheckWritable(path) : kOk; r != kOk) {
      Below().Close(fd);
      return r;
    }
  }
  std::shared_ptr<Shadow> content;
  if (const IoResult r = ContentAt(file, content); r != kOk) {
    if (fd >= 0) Below().Close(fd);
    return r;
  }
  // Each handle on an overlaid path gets its own descriptor on base, which after a rename is still
  // the old path on disk. Content made by a create has no base and needs no descriptor.
  if (fd < 0 && !content->base.empty())
    if (const IoResult r = Below().OpenPath(content->base, false, fd); r != kOk) return r;
  handle = NewHandle(fd, std::move(content));
  return kOk;
}

// Emptying assigns through the pointer, so handles already open on the file see it empty too; a
// new Shadow leaves them the old content. Content is only ever set on an overlaid path, so the
// first branch need not set the flag.
int DryRunOverlay::Made(int file, bool anew) {
  PathState& p = Path(file);
  if (p.content && !anew) {
    *p.content = Shadow{};
  } else {
    p.content = std::make_shared<Shadow>();
    p.overlaid = true;
  }
  return NewHandle(kNoHandle, p.content);
}

IoResult DryRunOverlay::Create(std::string_view name, int& handle) {
  handle = kNoHandle;
  bool exists = false;
  IoResult error = kOk;
  const int file = table_.Track(name, exists, error);
  if (file == kUnknownFile) return error;
  handle = Made(file, false);
  return kOk;
}

IoResult DryRunOverlay::CreateBeside(std::string_view beside, std::string_view temp, int& handle) {
  handle = kNoHandle;
  const FileTable::Replacing replacing = table_.TrackReplacement(*this, beside, temp, false);
  if (replacing.where.error != kOk) return replacing.where.error;
  const int file = replacing.temp;
  // What is there under the temporary file's name is deleted as a name, and
  // the file is then created anew: what is open on the old one keeps it.
  handle = Made(file, true);
  return kOk;
}

// With size 100, base_size 95 and 20 bytes asked at 90, got is 10: 5 come from the real file and 5
// start as zeros, then chunks are copied on top. At or past the end, got is 0 and the result kOk.
IoResult DryRunOverlay::ReadShadow(Shadow& sh, int fd, std::int64_t offset, std::span<std::uint8_t> out,
                                   std::size_t& got) {
  got = static_cast<std::size_t>(std::clamp<std::int64_t>(sh.size - offset, 0, static_cast<std::int64_t>(out.size())));
  if (got == 0) return kOk;
  const std::size_t from_base =
      static_cast<std::size_t>(std::clamp<std::int64_t>(sh.base_size - offset, 0, static_cast<std::int64_t>(got)));
  std::size_t read = 0;
  if (from_base > 0) {
    if (const IoResult r = Below().ReadAt(fd, offset, out.first(from_base), read); r != kOk) return r;
  }
  // Starts at read, not from_base, so a short read of the real file leaves zeros, not old bytes of
  // the caller's buffer.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(read), out.begin() + static_cast<std::ptrdiff_t>(got), 0);
  // The chunks that overlap [offset, offset + got), in order.
  const std::int64_t end = offset + static_cast<std::int64_t>(got);
  // The chunk before upper_bound may still reach over offset; if it ends earlier, the lo >= hi
  // test skips it.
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

// [first, last) are the chunks the write overlaps. One that just ends at offset or starts at end
// is left alone, so records written one after another stay separate chunks.
IoResult DryRunOverlay::StoreShadow(Shadow& sh, int fd, std::int64_t offset, std::span<const std::uint8_t> data) {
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
    // ReadShadow stops at sh.size, so it is raised while merged is filled: a 50-byte chunk at 100
    // in a file of 150, with 20 bytes written at 140, gives lo 100 and hi 160. The size is
    // restored before the error test and chunks are erased after it, so a failed read changes
    // nothing.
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

IoResult DryRunOverlay::ReadAt(int handle, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got) {
  // Other handles are descriptors, as OpenPath gives, and are read below.
  if (!InMemory(handle)) return Below().ReadAt(handle, offset, out, got);
  OpenFile& o = Opened(handle);
  return ReadShadow(*o.content, o.fd, offset, out, got);
}

IoResult DryRunOverlay::WriteAt(int handle, std::int64_t offset, std::span<const std::uint8_t> data, std::size_t& put) {
  put = 0;
  if (!InMemory(handle)) return kAccessDenied;
  OpenFile& o = Opened(handle);
  if (const IoResult r = StoreShadow(*o.content, o.fd, offset, data); r != kOk) return r;
  put = data.size();
  return kOk;
}

IoResult DryRunOverlay::SizeOf(int handle, std::int64_t& bytes) {
  if (!InMemory(handle)) return Below().SizeOf(handle, bytes);
  bytes = Opened(handle).content->size;
  return kOk;
}

// A file the run deleted is answered here as not existing, with 0 bytes and kOk, though the disk
// still has it.
IoResult DryRunOverlay::SizeOfName(std::string_view name, bool& exists, std::int64_t& bytes) const {
  const PathState* p = PathOf(table_.Find(name));
  if (p == nullptr || !p->overlaid) return Below().SizeOfName(name, exists, bytes);
  exists = p->content != nullptr;
  bytes = exists ? p->content->size : 0;
  return kOk;
}

IoResult DryRunOverlay::StatPath(const std::string& path, bool& exists, std::int64_t& bytes) {
  // Found as the table keeps paths: absolute, every link resolved.
  const PathState* p = PathOf(table_.FindPath(AbsolutePath(path)));
  if (p == nullptr || !p->overlaid) return Below().StatPath(path, exists, bytes);
  exists = p->content != nullptr;
  bytes = exists ? p->content->size : 0;
  return kOk;
}

// base_size can only fall: a real file of 100 bytes cut to 40 and then set to 80 reads zeros from
// 40 to 79.
IoResult DryRunOverlay::Truncate(int handle, std::int64_t bytes) {
  if (!InMemory(handle)) return kAccessDenied;
  Shadow& sh = *Opened(handle).content;
  // The bytes behind the cut are gone; a later extension reads zeros there.
  sh.base_size = std::min(sh.base_size, bytes);
  // Chunks from the cut on go whole. As none overlap, only the last one left can cross it: 20
  // bytes at 30, cut at 40, keep 10.
  sh.chunks.erase(sh.chunks.lower_bound(bytes), sh.chunks.end());
  if (!sh.chunks.empty()) {
    auto& [at, chunk] = *std::prev(sh.chunks.end());
    if (at + static_cast<std::int64_t>(chunk.size()) > bytes) chunk.resize(static_cast<std::size_t>(bytes - at));
  }
  sh.size = bytes;
  return kOk;
}

// Nothing reaches the disk in a dry run, so nothing is made durable either.
IoResult DryRunOverlay::Flush(int) { return kOk; }

IoResult DryRunOverlay::FlushDirectory(std::string_view) { return kOk; }

IoResult DryRunOverlay::FlushDirectoryOf(const std::string&) { return kOk; }

IoResult DryRunOverlay::CreateNew(std::string_view, int& handle) {
  handle = kNoHandle;
  return kAccessDenied;
}

IoResult DryRunOverlay::OpenPath(const std::string& path, bool writable, int& handle) {
  handle = kNoHandle;
  return writable ? kAccessDenied : Below().OpenPath(path, false, handle);
}

IoResult DryRunOverlay::CreateNewPath(const std::string&, int& handle) {
  handle = kNoHandle;
  return kAccessDenied;
}

IoResult DryRunOverlay::DeletePath(const std::string&) { return kAccessDenied; }

IoResult DryRunOverlay::CreateBesidePath(const std::string&, std::string&, std::string&, int& handle) {
  handle = kNoHandle;
  return kAccessDenied;
}

IoResult DryRunOverlay::RenamePath(const std::string&, const std::string&) { return kAccessDenied; }

IoResult DryRunOverlay::Close(int handle) {
  if (!InMemory(handle)) return Below().Close(handle);
  OpenFile& o = Opened(handle);
  const IoResult r = o.fd >= 0 ? Below().Close(o.fd) : kOk;
  // The slot is freed even when closing the descriptor fails.
  o = OpenFile{};
  return r;
}

IoResult DryRunOverlay::Delete(std::string_view name) {
  bool exists = false;
  IoResult error = kOk;
  const int file = table_.Track(name, exists, error);
  if (file == kUnknownFile) return error;
  PathState& p = Path(file);
  if (!ExistsNow(file, exists)) return kFileNotFound;
  // DirectoryExists asks the disk, so it counts only while the path still shows the disk.
  if (!p.overlaid && DirectoryExists(table_[file].path)) return kAccessDenied;
  p.overlaid = true;
  p.content.reset();  // what is open on it keeps it
  return kOk;
}

// A file renamed: its content moves to the new path.
IoResult DryRunOverlay::Moved(int a, bool from_exists, int b, bool to_exists, bool over) {
  if (!ExistsNow(a, from_exists)) return kFileNotFound;
  to_exists = ExistsNow(b, to_exists);
  // Renaming a file to itself is refused even with over: the last step would clear the content
  // just moved.
  if ((to_exists && !over) || a == b) return kAccessDenied;
  std::shared_ptr<Shadow> content;
  // A file not used before gets its Shadow here, with the old path as base, so its bytes still
  // show under the new name.
  if (const IoResult r = ContentAt(a, content); r != kOk) return r;
  Path(b) = PathState{true, std::move(content)};
  // Overlaid with no content, so that the file still on disk no longer shows under the old name.
  Path(a) = PathState{true, nullptr};
  return kOk;
}

IoResult DryRunOverlay::Rename(std::string_view from, std::string_view to) {
  const FileTable::Move m = table_.TrackMove(from, to);
  if (m.to == kUnknownFile) return m.error;
  // A missing source goes on to Moved, which answers kFileNotFound rather than a device error.
  if (!OnOneDrive(from, to) && ExistsNow(m.from, m.from_exists)) return kNotSameDevice;
  return Moved(m.from, m.from_exists, m.to, m.to_exists, false);
}

IoResult DryRunOverlay::ReplaceByRename(std::string_view temp, std::string_view file) {
  const FileTable::Replacing replacing = table_.TrackReplacement(*this, file, temp, true);
  const dos::Replacement& where = replacing.where;
  if (where.error != kOk) return where.error;
  bool from_exists = false, to_exists = false;
  std::int64_t size = 0;
  // The disk is asked only for paths not overlaid; for the others ExistsNow ignores these flags.
  if (!Path(replacing.temp).overlaid)
    if (const IoResult r = Below().StatPath(where.temp, from_exists, size); r != kOk) return r;
  if (!Path(replacing.file).overlaid)
    if (const IoResult r = Below().StatPath(where.target, to_exists, size); r != kOk) return r;
  return Moved(replacing.temp, from_exists, replacing.file, to_exists, true);
}

// A file deleted or renamed away gives no value, which differs from an empty file's 0.
std::optional<std::int64_t> DryRunOverlay::SizeNow(int file) {
  if (const PathState* p = PathOf(file); p != nullptr && p->overlaid) {
    if (!p->content) return std::nullopt;
    return p->content->size;
  }
  return table_.SizeOnDisk(file);
}

}  // namespace korvex::changes
