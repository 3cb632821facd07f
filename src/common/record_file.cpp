/*
 * Runs record reads, writes and whole-file operations through the Dos's record files, and keeps
 * the position, the record count and the open state in step with what succeeded. Most operations
 * check the open or read-only state first and then hand a small function to Do, which runs it, may
 * end the run, and passes a failure to Noted. A file is bound to a name, then opened or created,
 * then read or written at the position, which Seek sets and each whole record moves on by one.
 * Erasing and renaming need the file closed.
 */
#include "common/record_file.h"

#include <stdexcept>
#include <string>

#include "common/run_time_stop.h"

namespace korvex {

RecordFile::~RecordFile() {
  // Calls Close on the record files directly, because Do can throw a RunTimeStop and an exception
  // leaving a destructor would end the program. The result is dropped.
  if (open_) dos_->RecordFiles().Close(handle_);
}

template <typename Op>
IoResult RecordFile::Do(const char* operation, bool change, Op op) {
  // Comes before op, so the data counts as changed even when the operation then fails, perhaps
  // halfway.
  if (change) dos_->NoteDataChanged();
  const IoResult result = op(dos_->RecordFiles());
  // The undo file could not take the file's copy: the operation failed,
  // nothing was changed, and the run stops before it changes what it could
  // not keep. A shim asks for the stop only with a failure.
  if (result != dos::kOk && dos_->flags().TakeMustStop()) throw RunTimeStop{result, SourcePlace::current()};
  return operation != nullptr ? Noted(operation, result) : result;
}

IoResult RecordFile::Noted(const char* operation, IoResult result) {
  // For "file not open" the reason of the earlier failed open goes along, since that is the real
  // cause of the later failure.
  if (result != dos::kOk)
    dos_->NoteFailure(operation, name_.view(), result, {}, result == dos::kFileNotOpen ? open_failure_ : dos::kOk);
  return result;
}

IoResult RecordFile::Opened(IoResult result) {
  open_ = result == dos::kOk;
  open_failure_ = result;
  // The layout belongs to the handle, so each successful open or create must pass it on again.
  if (open_ && layout_ != nullptr) dos_->RecordFiles().Describe(handle_, layout_);
  return result;
}

void RecordFile::Describe(const changes::FileLayout& layout) {
  // Only the address is kept, so layout must outlive this object. The call may come before the
  // open, which then passes it on, or after it.
  layout_ = &layout;
  if (open_) dos_->RecordFiles().Describe(handle_, layout_);
}

IoResult RecordFile::Open(std::size_t record_size) { return OpenExisting(record_size, true); }

IoResult RecordFile::OpenReadOnly(std::size_t record_size) { return OpenExisting(record_size, false); }

IoResult RecordFile::OpenExisting(std::size_t record_size, bool writable) {
  // The old file is closed first, while handle_ still names it; op overwrites handle_.
  if (open_) Close();
  record_size_ = record_size;
  position_ = 0;
  records_ = -1;
  read_only_ = !writable;
  return Do("open", false, [&](dos::Files& f) { return Opened(f.OpenExisting(name_.view(), writable, handle_)); });
}

IoResult RecordFile::Create(std::size_t record_size) {
  if (open_) Close();
  record_size_ = record_size;
  position_ = 0;
  return Do("create", true, [&](dos::Files& f) { return Created(f.Create(name_.view(), handle_)); });
}

IoResult RecordFile::CreateBeside(std::string_view file, std::size_t record_size) {
  if (open_) Close();
  record_size_ = record_size;
  position_ = 0;
  return Do("create", true, [&](dos::Files& f) { return Created(f.CreateBeside(file, name_.view(), handle_)); });
}

IoResult RecordFile::Created(IoResult result) {
  read_only_ = false;
  // A new file is known to be empty, so Size needs no call to the system; after a failure the
  // count is unknown.
  records_ = result == dos::kOk ? 0 : -1;
  return Opened(result);
}

// Moves only the number kept here and does not touch the file. A record past the end is accepted,
// and it is the next Read that fails.
IoResult RecordFile::Seek(std::int64_t record) {
  if (!open_) return Noted("seek", dos::kFileNotOpen);
  if (record < 0) return Noted("seek", dos::kDiskReadError);
  position_ = record;
  return dos::kOk;
}

IoResult RecordFile::Read(std::span<std::uint8_t> record) {
  if (!open_) return Noted("read", dos::kFileNotOpen);
  // A buffer that is too small is a mistake of the caller, so it throws instead of giving an I/O
  // result; a larger one is fine, and only its first record_size_ bytes are used.
  if (record.size() < record_size_) throw std::logic_error("record buffer smaller than the record size");
  return Do("read", false, [&](dos::Files& f) {
    std::size_t got = 0;
    const IoResult r =
        f.ReadAt(handle_, position_ * static_cast<std::int64_t>(record_size_), record.first(record_size_), got);
    if (r != dos::kOk) return r;
    // With records of 100 bytes and a file of 350, reading record 3 starts at byte 300 and gets
    // 50, which fails. The position moves only after a whole record, so it still names record 3.
    if (got < record_size_) return dos::kDiskReadError;
    ++position_;
    return dos::kOk;
  });
}

IoResult RecordFile::Write(std::span<const std::uint8_t> record) {
  if (!open_) return Noted("write", dos::kFileNotOpen);
  if (read_only_) return Noted("write", dos::kAccessDenied);
  if (record.size() < record_size_) throw std::logic_error("record buffer smaller than the record size");
  return Do("write", true, [&](dos::Files& f) {
    std::size_t put = 0;
    const IoResult r =
        f.WriteAt(handle_, position_ * static_cast<std::int64_t>(record_size_), record.first(record_size_), put);
    if (r != dos::kOk || put < record_size_) {
      records_ = -1;  // a part of the record may have reached the file
      return r != dos::kOk ? r : dos::kDiskWriteError;
    }
    ++position_;
    // With 10 records, writing record 10 moves the position to 11 and the count to 11; rewriting
    // record 4 leaves the count at 10. An unknown count stays unknown until Size asks.
    if (records_ >= 0 && position_ > records_) records_ = position_;
    return dos::kOk;
  });
}

IoResult RecordFile::Size(std::int64_t& records) {
  records = 0;
  if (!open_) return Noted("size", dos::kFileNotOpen);
  if (records_ < 0) {
    std::int64_t bytes = 0;
    const IoResult r = SizeInBytes(bytes);
    if (r != dos::kOk) return Noted("size", r);
    // The division drops a torn last record: 1050 bytes of 100-byte records count as 10.
    records_ = bytes / static_cast<std::int64_t>(record_size_);
  }
  records = records_;
  return dos::kOk;
}

// Asks the system each time and notes no failure; Size notes it for its own callers.
IoResult RecordFile::SizeInBytes(std::int64_t& bytes) {
  bytes = 0;
  if (!open_) return dos::kFileNotOpen;
  return dos_->RecordFiles().SizeOf(handle_, bytes);
}

IoResult RecordFile::Truncate() {
  if (!open_) return Noted("truncate", dos::kFileNotOpen);
  if (read_only_) return Noted("truncate", dos::kAccessDenied);
  return Do("truncate", true, [&](dos::Files& f) {
    const IoResult r = f.Truncate(handle_, position_ * static_cast<std::int64_t>(record_size_));
    // The position becomes the count: at position 4, records 0 to 3 stay. After a failure the
    // length is uncertain, so the next Size must ask again.
    records_ = r == dos::kOk ? position_ : -1;
    return r;
  });
}

IoResult RecordFile::Close() {
  // Not noted as a failure: the jobs close every file of theirs on the way
  // out, also those that never opened, and that must not hide what failed.
  if (!open_) return dos::kFileNotOpen;
  // The state is cleared before the call, so even a failed close leaves this object closed and the
  // destructor does not close the handle a second time.
  const int h = handle_;
  handle_ = -1;
  open_ = false;
  records_ = -1;
  return Do("close", false, [&](dos::Files& f) { return f.Close(h); });
}

IoResult RecordFile::Flush() {
  if (!open_) return Noted("flush", dos::kFileNotOpen);
  return Do("flush", false, [&](dos::Files& f) { return f.Flush(handle_); });
}

IoResult RecordFile::Erase() {
  if (open_) return Noted("erase", dos::kAccessDenied);
  return Do("erase", true, [&](dos::Files& f) { return f.Delete(name_.view()); });
}

IoResult RecordFile::Rename(std::string_view new_name) {
  if (open_) return Noted("rename", dos::kAccessDenied);
  const IoResult r = Do("rename", true, [&](dos::Files& f) { return f.Rename(name_.view(), new_name); });
  // The object follows the file to its new name only on success; after a failure it still names
  // the old one. Bind also clears the kept open failure.
  if (r == dos::kOk) Bind(new_name);
  return r;
}

IoResult RecordFile::ReplaceByRename(std::string_view file) {
  if (open_) return Noted("rename", dos::kAccessDenied);
  const IoResult r = Do("rename", true, [&](dos::Files& f) { return f.ReplaceByRename(name_.view(), file); });
  if (r == dos::kOk) Bind(file);
  return r;
}

IoResult RecordFile::FlushDirectory() {
  return Do("flush directory", false, [&](dos::Files& f) { return f.FlushDirectory(name_.view()); });
}

IoResult RecordFile::Preserve() {
  // Not noted: what the copy's failure means is the run's stop, if any.
  return Do(nullptr, false, [&](dos::Files& f) { return f.WillChange(name_.view()); });
}

void CheckRecordCounts(dos::Dos& dos, std::initializer_list<SizedFile> files, SourcePlace where) {
  for (const SizedFile& f : files) {
    bool exists = false;
    std::int64_t bytes = 0;
    // A file that is absent or cannot be sized is passed over here.
    if (dos.SizeOfName(f.name, exists, bytes) != dos::kOk || !exists) continue;
    const std::int64_t records = bytes / static_cast<std::int64_t>(f.record_size);
    // Exactly 2147483647 records still pass; one more stops the run, and the files later in the
    // list are not sized.
    if (records <= kRecordCountLimit) continue;
    const std::string detail = std::to_string(bytes) + " bytes, " + std::to_string(records) + " records of " +
                               std::to_string(f.record_size) + " bytes; at most " + std::to_string(kRecordCountLimit) +
                               " fit";
    dos.NoteFailure("size", f.name, dos::kInvalidData, detail);
    throw RunTimeStop{dos::kInvalidData, where};
  }
}

}  // namespace korvex
