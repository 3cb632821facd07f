#include "common/record_file.h"

#include <stdexcept>
#include <string>

#include "common/run_time_stop.h"

namespace korvex {

RecordFile::~RecordFile() {
  if (!open_) return;
  if (changes::FileChanges* c = dos_->Changes())
    c->Close(handle_);
  else if (handle_ >= 0)
    dos_->Close(handle_);
}

IoResult RecordFile::Noted(const char* operation, IoResult result) {
  if (result != dos::kOk)
    dos_->NoteFailure(operation, name_.view(), result, {}, result == dos::kFileNotOpen ? open_failure_ : dos::kOk);
  return result;
}

IoResult RecordFile::Opened(IoResult result) {
  open_ = result == dos::kOk;
  open_failure_ = result;
  return result;
}

void RecordFile::StopOnUndoFailure(IoResult result) {
  // The undo file could not take the file's copy: nothing was changed, and
  // the run stops before it changes what it could not keep.
  changes::FileChanges* c = dos_->Changes();
  if (c != nullptr && c->TakeUndoFailure() != dos::kOk) throw RunTimeStop{result, SourcePlace::current()};
}

IoResult RecordFile::Open(std::size_t record_size) { return OpenExisting(record_size, true); }

IoResult RecordFile::OpenReadOnly(std::size_t record_size) { return OpenExisting(record_size, false); }

IoResult RecordFile::OpenExisting(std::size_t record_size, bool writable) {
  if (open_) Close();
  record_size_ = record_size;
  position_ = 0;
  records_ = -1;
  read_only_ = !writable;
  changes::FileChanges* c = dos_->Changes();
  return Noted("open", Opened(c != nullptr ? c->Open(name_.view(), writable, handle_, file_)
                                           : dos_->OpenExisting(name_.view(), writable, handle_)));
}

IoResult RecordFile::Create(std::size_t record_size) {
  if (open_) Close();
  record_size_ = record_size;
  position_ = 0;
  dos_->NoteDataChanged();
  changes::FileChanges* c = dos_->Changes();
  return Created(c != nullptr ? c->Create(name_.view(), handle_, file_) : dos_->Create(name_.view(), handle_));
}

IoResult RecordFile::CreateBeside(std::string_view file, std::size_t record_size) {
  if (open_) Close();
  record_size_ = record_size;
  position_ = 0;
  dos_->NoteDataChanged();
  changes::FileChanges* c = dos_->Changes();
  return Created(c != nullptr ? c->CreateBeside(file, name_.view(), handle_, file_)
                              : dos_->CreateBeside(file, name_.view(), handle_));
}

IoResult RecordFile::Created(IoResult result) {
  read_only_ = false;
  records_ = result == dos::kOk ? 0 : -1;
  StopOnUndoFailure(result);
  return Noted("create", Opened(result));
}

IoResult RecordFile::Seek(std::int64_t record) {
  if (!open_) return Noted("seek", dos::kFileNotOpen);
  if (record < 0) return Noted("seek", dos::kDiskReadError);
  position_ = record;
  return dos::kOk;
}

IoResult RecordFile::Read(std::span<std::uint8_t> record) {
  if (!open_) return Noted("read", dos::kFileNotOpen);
  if (record.size() < record_size_) throw std::logic_error("record buffer smaller than the record size");
  std::size_t got = 0;
  const std::int64_t at = position_ * static_cast<std::int64_t>(record_size_);
  changes::FileChanges* c = dos_->Changes();
  const IoResult r = c != nullptr ? c->Read(handle_, at, record.first(record_size_), got)
                                  : dos_->ReadAt(handle_, at, record.first(record_size_), got);
  if (r != dos::kOk) return Noted("read", r);
  if (got < record_size_) return Noted("read", dos::kDiskReadError);
  ++position_;
  return dos::kOk;
}

IoResult RecordFile::Write(std::span<const std::uint8_t> record) {
  if (!open_) return Noted("write", dos::kFileNotOpen);
  if (read_only_) return Noted("write", dos::kAccessDenied);
  if (record.size() < record_size_) throw std::logic_error("record buffer smaller than the record size");
  std::size_t put = 0;
  dos_->NoteDataChanged();
  IoResult r = dos::kOk;
  if (changes::FileChanges* c = dos_->Changes()) {
    r = c->Write(name_.view(), handle_, file_, position_, record_size_, layout_, record.first(record_size_), put);
    StopOnUndoFailure(r);
  } else {
    r = dos_->WriteAt(handle_, position_ * static_cast<std::int64_t>(record_size_), record.first(record_size_), put);
  }
  if (r != dos::kOk || put < record_size_) {
    records_ = -1;  // a part of the record may have reached the file
    return Noted("write", r != dos::kOk ? r : dos::kDiskWriteError);
  }
  ++position_;
  if (records_ >= 0 && position_ > records_) records_ = position_;
  return dos::kOk;
}

IoResult RecordFile::Size(std::int64_t& records) {
  records = 0;
  if (!open_) return Noted("size", dos::kFileNotOpen);
  if (records_ < 0) {
    std::int64_t bytes = 0;
    const IoResult r = SizeInBytes(bytes);
    if (r != dos::kOk) return Noted("size", r);
    records_ = bytes / static_cast<std::int64_t>(record_size_);
  }
  records = records_;
  return dos::kOk;
}

IoResult RecordFile::SizeInBytes(std::int64_t& bytes) {
  bytes = 0;
  if (!open_) return dos::kFileNotOpen;
  changes::FileChanges* c = dos_->Changes();
  return c != nullptr ? c->Size(handle_, bytes) : dos_->SizeOf(handle_, bytes);
}

IoResult RecordFile::Truncate() {
  if (!open_) return Noted("truncate", dos::kFileNotOpen);
  if (read_only_) return Noted("truncate", dos::kAccessDenied);
  dos_->NoteDataChanged();
  const std::int64_t bytes = position_ * static_cast<std::int64_t>(record_size_);
  IoResult r = dos::kOk;
  if (changes::FileChanges* c = dos_->Changes()) {
    r = c->Truncate(name_.view(), handle_, file_, bytes);
    StopOnUndoFailure(r);
  } else {
    r = dos_->Truncate(handle_, bytes);
  }
  records_ = r == dos::kOk ? position_ : -1;
  return Noted("truncate", r);
}

IoResult RecordFile::Close() {
  // Not noted as a failure: the jobs close every file of theirs on the way
  // out, also those that never opened, and that must not hide what failed.
  if (!open_) return dos::kFileNotOpen;
  const int h = handle_;
  handle_ = -1;
  open_ = false;
  records_ = -1;
  changes::FileChanges* c = dos_->Changes();
  if (c != nullptr) return Noted("close", c->Close(h));
  return Noted("close", dos_->Close(h));
}

IoResult RecordFile::Flush() {
  if (!open_) return Noted("flush", dos::kFileNotOpen);
  if (changes::FileChanges* c = dos_->Changes()) return Noted("flush", c->Flush(handle_));
  return Noted("flush", dos_->Flush(handle_));
}

IoResult RecordFile::Erase() {
  if (open_) return Noted("erase", dos::kAccessDenied);
  dos_->NoteDataChanged();
  changes::FileChanges* c = dos_->Changes();
  if (c == nullptr) return Noted("erase", dos_->Delete(name_.view()));
  const IoResult r = c->Delete(name_.view());
  StopOnUndoFailure(r);
  return Noted("erase", r);
}

IoResult RecordFile::Rename(std::string_view new_name) {
  if (open_) return Noted("rename", dos::kAccessDenied);
  dos_->NoteDataChanged();
  changes::FileChanges* c = dos_->Changes();
  const IoResult r = c != nullptr ? c->Rename(name_.view(), new_name) : dos_->Rename(name_.view(), new_name);
  StopOnUndoFailure(r);
  Noted("rename", r);
  if (r == dos::kOk) Bind(new_name);
  return r;
}

IoResult RecordFile::ReplaceByRename(std::string_view file) {
  if (open_) return Noted("rename", dos::kAccessDenied);
  dos_->NoteDataChanged();
  changes::FileChanges* c = dos_->Changes();
  const IoResult r = c != nullptr ? c->ReplaceByRename(name_.view(), file) : dos_->ReplaceByRename(name_.view(), file);
  StopOnUndoFailure(r);
  Noted("rename", r);
  if (r == dos::kOk) Bind(file);
  return r;
}

IoResult RecordFile::FlushDirectory() {
  changes::FileChanges* c = dos_->Changes();
  if (c != nullptr && c->DryRun()) return dos::kOk;
  return Noted("flush directory", dos_->FlushDirectory(name_.view()));
}

IoResult RecordFile::Preserve() {
  changes::FileChanges* c = dos_->Changes();
  if (c == nullptr) return dos::kOk;
  const IoResult r = c->Preserve(name_.view());
  StopOnUndoFailure(r);
  return r;
}

void CheckRecordCounts(dos::Dos& dos, std::initializer_list<SizedFile> files, SourcePlace where) {
  for (const SizedFile& f : files) {
    bool exists = false;
    std::int64_t bytes = 0;
    if (dos.SizeOfName(f.name, exists, bytes) != dos::kOk || !exists) continue;
    const std::int64_t records = bytes / static_cast<std::int64_t>(f.record_size);
    if (records <= kRecordCountLimit) continue;
    const std::string detail = std::to_string(bytes) + " bytes, " + std::to_string(records) + " records of " +
                               std::to_string(f.record_size) + " bytes; at most " + std::to_string(kRecordCountLimit) +
                               " fit";
    dos.NoteFailure("size", f.name, dos::kInvalidData, detail);
    throw RunTimeStop{dos::kInvalidData, where};
  }
}

}  // namespace korvex
