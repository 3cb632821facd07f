/*
 * Turns record numbers into byte offsets and passes each operation to the Dos object. Read and
 * Write share one position, which Seek sets and each full transfer advances by one, so sequential
 * work needs no further Seek. The record count is kept as -1 whenever it is uncertain, and Size
 * then asks for it again. Results pass through Noted, which records failures and hands the result
 * back unchanged.
 */
#include "common/record_file.h"

#include <stdexcept>

namespace korvex {

// A failed close is neither returned nor noted here; a caller that needs the result calls Close
// first.
RecordFile::~RecordFile() {
  if (handle_ >= 0) dos_->Close(handle_);
}

IoResult RecordFile::Noted(const char* operation, IoResult result) {
  if (result != dos::kOk) dos_->NoteFailure(operation, name_.view(), result);
  return result;
}

IoResult RecordFile::Open(std::size_t record_size) {
  // A file still open is closed first so its handle is not lost; the result of that close is not
  // returned.
  if (handle_ >= 0) Close();
  record_size_ = record_size;
  position_ = 0;
  records_ = -1;
  return Noted("open", dos_->OpenExisting(name_.view(), true, handle_));
}

IoResult RecordFile::Create(std::size_t record_size) {
  if (handle_ >= 0) Close();
  record_size_ = record_size;
  position_ = 0;
  dos_->NoteDataChanged();
  return Noted("create", Created(dos_->Create(name_.view(), handle_)));
}

IoResult RecordFile::CreateBeside(std::string_view file, std::size_t record_size) {
  if (handle_ >= 0) Close();
  record_size_ = record_size;
  position_ = 0;
  dos_->NoteDataChanged();
  return Noted("create", Created(dos_->CreateBeside(file, name_.view(), handle_)));
}

IoResult RecordFile::Created(IoResult result) {
  records_ = result == dos::kOk ? 0 : -1;
  return result;
}

// Only the position changes, without a test against the end of the file: a record past the end
// fails at Read, not here.
IoResult RecordFile::Seek(std::int32_t record) {
  if (handle_ < 0) return Noted("seek", dos::kFileNotOpen);
  if (record < 0) return Noted("seek", dos::kDiskReadError);
  position_ = record;
  return dos::kOk;
}

IoResult RecordFile::Read(std::span<std::uint8_t> record) {
  if (handle_ < 0) return Noted("read", dos::kFileNotOpen);
  if (record.size() < record_size_) throw std::logic_error("record buffer smaller than the record size");
  std::size_t got = 0;
  const IoResult r =
      dos_->ReadAt(handle_, position_ * static_cast<std::int64_t>(record_size_), record.first(record_size_), got);
  if (r != dos::kOk) return Noted("read", r);
  // The position stays on the record after a short read, so the caller can write a replacement
  // there once it has the position it wants.
  if (got < record_size_) return Noted("read", dos::kDiskReadError);
  ++position_;
  return dos::kOk;
}

IoResult RecordFile::Write(std::span<const std::uint8_t> record) {
  if (handle_ < 0) return Noted("write", dos::kFileNotOpen);
  if (record.size() < record_size_) throw std::logic_error("record buffer smaller than the record size");
  std::size_t put = 0;
  // Noted before the write, so that a write that fails partway still counts as a change.
  dos_->NoteDataChanged();
  const IoResult r =
      dos_->WriteAt(handle_, position_ * static_cast<std::int64_t>(record_size_), record.first(record_size_), put);
  if (r != dos::kOk || put < record_size_) {
    records_ = -1;  // a part of the record may have reached the file
    return Noted("write", r != dos::kOk ? r : dos::kDiskWriteError);
  }
  ++position_;
  // Overwriting leaves the count alone. With 10 records, writing record 9 moves the position to 10
  // and changes nothing; writing record 10 makes the count 11. An unknown count stays unknown.
  if (records_ >= 0 && position_ > records_) records_ = position_;
  return dos::kOk;
}

IoResult RecordFile::Size(std::int32_t& records) {
  records = 0;
  if (handle_ < 0) return Noted("size", dos::kFileNotOpen);
  if (records_ < 0) {
    std::int64_t bytes = 0;
    const IoResult r = dos_->SizeOf(handle_, bytes);
    if (r != dos::kOk) return Noted("size", r);
    // The division drops a partial last record: 2000 bytes in records of 800 count as 2.
    records_ = bytes / static_cast<std::int64_t>(record_size_);
  }
  records = static_cast<std::int32_t>(records_);
  return dos::kOk;
}

IoResult RecordFile::Close() {
  if (handle_ < 0) return Noted("close", dos::kFileNotOpen);
  const int h = handle_;
  // Cleared before the close, so that even a failed close leaves the object closed and the
  // destructor does not close the handle again.
  handle_ = -1;
  records_ = -1;
  return Noted("close", dos_->Close(h));
}

IoResult RecordFile::Flush() {
  if (handle_ < 0) return Noted("flush", dos::kFileNotOpen);
  return Noted("flush", dos_->Flush(handle_));
}

IoResult RecordFile::Truncate(std::int32_t records) {
  if (handle_ < 0) return Noted("truncate", dos::kFileNotOpen);
  dos_->NoteDataChanged();
  const IoResult r = dos_->Truncate(handle_, std::int64_t{records} * static_cast<std::int64_t>(record_size_));
  records_ = r == dos::kOk ? records : -1;
  return Noted("truncate", r);
}

IoResult RecordFile::Erase() {
  if (handle_ >= 0) return Noted("erase", dos::kAccessDenied);
  dos_->NoteDataChanged();
  return Noted("erase", dos_->Delete(name_.view()));
}

IoResult RecordFile::Rename(std::string_view new_name) {
  if (handle_ >= 0) return Noted("rename", dos::kAccessDenied);
  dos_->NoteDataChanged();
  const IoResult r = Noted("rename", dos_->Rename(name_.view(), new_name));
  // The bound name follows the file only on success; a failure is noted under the old name.
  if (r == dos::kOk) name_ = new_name;
  return r;
}

}  // namespace korvex
