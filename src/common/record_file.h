// RecordFile: a file of fixed-size records addressed by a 0-based record
// number. Every operation returns an I/O result, 0 for success or a DOS error
// number; pass it to Check() where a failure must stop the program. Record n
// can be read exactly when 0 <= n < file size / record size. No record is
// cached: every read and write is one call to the file at once. The number
// of records is asked of the system once and then kept up to date by this
// file's own writes, since no one else changes a job's files while it holds
// the job lock. Record files are the data files: creating, writing, erasing
// or renaming one notes in the Dos that a data file has been changed, and
// every failure is noted there with the operation and the file's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/fixed_text.h"
#include "dos/dos.h"

namespace korvex {

using dos::IoResult;

class RecordFile {
 public:
  explicit RecordFile(dos::Dos& dos) : dos_(&dos) {}
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  void Bind(std::string_view name) { name_ = name; }
  const FixedText<80>& Name() const { return name_; }
  bool IsOpen() const { return handle_ >= 0; }

  IoResult Open(std::size_t record_size);    // existing file, read and write; never creates
  IoResult Create(std::size_t record_size);  // a new empty file, replacing one of that name
  // Like Create, but the file is made beside file, where it can replace that
  // file in one step (Dos::CreateBeside); only the bound name's last part counts.
  IoResult CreateBeside(std::string_view file, std::size_t record_size);
  IoResult Seek(std::int32_t record);
  // One whole record at the position. A short read fails with 100 and leaves
  // the bytes it found at the start of record.
  IoResult Read(std::span<std::uint8_t> record);
  IoResult Write(std::span<const std::uint8_t> record);
  IoResult Size(std::int32_t& records);  // whole records in the file
  IoResult Close();
  IoResult Flush();                         // what was written reaches the disk
  IoResult Truncate(std::int32_t records);  // the file is cut to that many records
  IoResult Erase();                         // the bound name; the file must be closed
  IoResult Rename(std::string_view new_name);

 private:
  IoResult Noted(const char* operation, IoResult result);
  IoResult Created(IoResult result);  // a new file holds no record

  dos::Dos* dos_;
  FixedText<80> name_;
  int handle_ = -1;
  std::size_t record_size_ = 0;
  std::int64_t position_ = 0;  // in records
  std::int64_t records_ = -1;  // whole records in the file; -1 until known
};

}  // namespace korvex
