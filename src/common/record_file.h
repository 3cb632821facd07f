// RecordFile: a file of fixed-size records addressed by a 0-based record
// number. Every operation returns an I/O result, 0 for success or a DOS error
// number; pass it to Check() where a failure must stop the program. Record n
// can be read exactly when 0 <= n < file size / record size. No record is
// cached: every read and write is one call to the file at once. The number
// of records is asked of the system once and then kept up to date by this
// file's own writes, since no one else changes a job's files while it holds
// the job lock. Record files are the data files: creating, writing, cutting,
// erasing or renaming one notes in the Dos that a data file has been
// changed, and every failure is noted there with the operation and the
// file's name, all in one place.
//
// Every operation goes to the Dos's record files (Dos::RecordFiles): the
// record of changes (changes/file_changes.h) when the run keeps one, which
// is where a dry run keeps its changes and where the report and the undo
// file get theirs; otherwise the system files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <string_view>

#include "changes/layouts.h"
#include "common/fixed_text.h"
#include "common/run_time_stop.h"
#include "dos/dos.h"

namespace korvex {

using dos::IoResult;

class RecordFile {
 public:
  explicit RecordFile(dos::Dos& dos) : dos_(&dos) {}
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  void Bind(std::string_view name) {
    name_ = name;
    open_failure_ = dos::kOk;
  }
  const FixedText<80>& Name() const { return name_; }
  bool IsOpen() const { return open_; }
  // Why the last open or create failed; 0 when it did not, or none was made.
  IoResult OpenFailure() const { return open_failure_; }
  // How the record of changes names the fields of this file's records; the
  // job that knows the format sets it when it opens its files.
  void Describe(const changes::FileLayout& layout);

  IoResult Open(std::size_t record_size);  // existing file, read and write; never creates
  // Existing file for reading only: every write fails with 5 (access
  // denied). It reads the file as this run has left it, also in a dry run,
  // where the record of changes holds what the run wrote.
  IoResult OpenReadOnly(std::size_t record_size);
  IoResult Create(std::size_t record_size);  // a new empty file, replacing one of that name
  // Like Create, but the file is made beside file, where it can replace that
  // file in one step (Dos::CreateBeside); only the bound name's last part counts.
  IoResult CreateBeside(std::string_view file, std::size_t record_size);
  IoResult Seek(std::int64_t record);
  // One whole record at the position. A short read fails with 100 and leaves
  // the bytes it found at the start of record.
  IoResult Read(std::span<std::uint8_t> record);
  IoResult Write(std::span<const std::uint8_t> record);
  IoResult Size(std::int64_t& records);       // whole records in the file
  IoResult SizeInBytes(std::int64_t& bytes);  // whole records and a torn last one, if any
  // Cuts the file behind the current position: the records before it stay,
  // those from it on are gone.
  IoResult Truncate();
  // Closing a file that is not open gives 103 without noting a failure, so
  // that the files a job closes on its way out never hide the failure that
  // stopped it.
  IoResult Close();
  IoResult Flush();  // what was written reaches the disk
  IoResult Erase();  // the bound name; the file must be closed
  IoResult Rename(std::string_view new_name);
  // The closed file, made with CreateBeside, takes the place of file in one
  // step (Dos::ReplaceByRename) and is bound to file's name.
  IoResult ReplaceByRename(std::string_view file);
  // Makes the renames in the directory of the bound file durable.
  IoResult FlushDirectory();
  // The file as it is now goes into the undo file, when the run keeps one,
  // before a pass that may change it; nothing otherwise.
  IoResult Preserve();

 private:
  // Runs op on the record files: with change, the data counts as changed
  // before it; a shim that must end the run stops it after it; a failure is
  // noted as operation on this file, unless operation is null.
  template <typename Op>
  IoResult Do(const char* operation, bool change, Op op);
  IoResult Noted(const char* operation, IoResult result);
  IoResult Opened(IoResult result);
  IoResult Created(IoResult result);  // a new file holds no record
  IoResult OpenExisting(std::size_t record_size, bool writable);

  dos::Dos* dos_;
  FixedText<80> name_;
  int handle_ = -1;  // a descriptor, or a dry run's own number for a file it keeps in memory
  bool open_ = false;
  bool read_only_ = false;
  const changes::FileLayout* layout_ = nullptr;
  std::size_t record_size_ = 0;
  std::int64_t position_ = 0;  // in records
  std::int64_t records_ = -1;  // whole records in the file; -1 until known
  // Why the last open or create of this file failed, 0 when it did not:
  // named beside a later "file not open".
  IoResult open_failure_ = dos::kOk;
};

// The most records a file of the suite's formats can hold: their record
// numbers and counts are 32-bit.
inline constexpr std::int64_t kRecordCountLimit = std::numeric_limits<std::int32_t>::max();

// A file of a job with the size of its records.
struct SizedFile {
  std::string_view name;
  std::size_t record_size;
};

// Sizes each of files that is there, before a job's first change: a file
// whose record count does not fit the formats' counts stops the run with 13
// (invalid data), its name, bytes and records noted for the stop's line,
// before anything is changed.
void CheckRecordCounts(dos::Dos& dos, std::initializer_list<SizedFile> files,
                       SourcePlace where = SourcePlace::current());

}  // namespace korvex
