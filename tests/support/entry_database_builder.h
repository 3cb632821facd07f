// Builds the four files of a Schedule or Log database byte by byte: the entry
// file (header and entry records), the entry index, the remark file and the
// remark index. Every byte that is not a link field gets a pattern of its
// position, so a test that compares whole files sees any byte the program
// should have left alone. The expected result of a repair is the same builder
// with the erased links set to 0 and the header marked.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/bytes.h"
#include "common/fixed_text.h"
#include "schedule/entry_database.h"
#include "support/temp_dir.h"

namespace korvex::test {

enum class EntryDb { Schedule, Log };

// The file names of a database inside its directory (the drive letter maps
// to that directory).
struct EntryDbFiles {
  std::string_view entry_file, entry_index, remark_file, remark_index;
};
inline EntryDbFiles FilesOf(EntryDb db) {
  if (db == EntryDb::Log) return {"M--WORK.QDF", "M--WORK.QDI", "WORKMMO.QDF", "WORKMMO.QDI"};
  return {"M--JOURN.QDF", "M--JOURN.QDI", "APPTMMO.QDF", "APPTMMO.QDI"};
}

// The pattern byte at position i of a file; seed tells the files apart.
inline std::uint8_t PatternByte(std::size_t i, unsigned seed) {
  return static_cast<std::uint8_t>((i * 131 + seed * 29 + (i >> 8) * 7 + 0x5B) & 0xFF);
}
inline Bytes PatternBytes(std::size_t n, unsigned seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = PatternByte(i, seed);
  return b;
}

// What a database's four files hold; nothing for a missing file.
struct EntryDbContents {
  std::optional<Bytes> entry_file, entry_index, remark_file, remark_index;
  friend bool operator==(const EntryDbContents&, const EntryDbContents&) = default;
};

class EntryDatabaseBuilder {
 public:
  // An entry file of records records (the header is record 0); every link
  // field of the entry records starts at 0, every other byte is a pattern.
  explicit EntryDatabaseBuilder(int records = 1) { Records(records); }

  // Grows or cuts the entry file to n whole records; new records get the
  // pattern and zero links.
  EntryDatabaseBuilder& Records(int n) {
    const std::size_t old = entry_file_.size() / kEntryRecordSize;
    entry_file_.resize(static_cast<std::size_t>(n) * kEntryRecordSize);
    for (std::size_t r = old; r < static_cast<std::size_t>(n); ++r) {
      for (std::size_t o = 0; o < kEntryRecordSize; ++o)
        entry_file_[r * kEntryRecordSize + o] = PatternByte(r * kEntryRecordSize + o, 1);
      if (r == 0) continue;
      Int16(static_cast<int>(r), kPrimaryLinkOffset, 0);
      for (int j = 1; j <= 4; ++j) Reminder(static_cast<int>(r), j, 0);
      for (int k = 1; k <= 17; ++k) Remark(static_cast<int>(r), k, 0);
    }
    return *this;
  }
  int RecordCount() const { return static_cast<int>(entry_file_.size() / kEntryRecordSize); }

  // Any 16-bit field of any record, the header included; the file grows to
  // hold the record.
  EntryDatabaseBuilder& Int16(int record, std::size_t offset, std::int16_t value) {
    if (record >= RecordCount()) Records(record + 1);
    SetInt16(entry_file_, static_cast<std::size_t>(record) * kEntryRecordSize + offset, value);
    return *this;
  }
  EntryDatabaseBuilder& Primary(int record, std::int16_t v) { return Int16(record, kPrimaryLinkOffset, v); }
  // Reminder slot j (1 to 4) and remark slot k (1 to 17).
  EntryDatabaseBuilder& Reminder(int record, int j, std::int16_t v) { return Int16(record, ReminderLinkOffset(j), v); }
  EntryDatabaseBuilder& Remark(int record, int k, std::int16_t v) { return Int16(record, RemarkLinkOffset(k), v); }

  // Entry index slot i (1 to 8180); any value but 0 marks the record in use.
  EntryDatabaseBuilder& InUse(int slot, std::int16_t value = 0x0101) {
    index_[static_cast<std::size_t>(slot - 1)] = value;
    return *this;
  }
  // The remark file holds m records.
  EntryDatabaseBuilder& RemarkRecords(int m) {
    remarks_ = m;
    return *this;
  }
  // Bytes of one more, incomplete record at the end of the entry file.
  EntryDatabaseBuilder& TornTail(std::size_t bytes) {
    torn_ = bytes;
    return *this;
  }
  // The entry index file holds only its first n bytes.
  EntryDatabaseBuilder& ShortEntryIndex(std::size_t n) {
    index_bytes_ = n;
    return *this;
  }
  EntryDatabaseBuilder& WithoutEntryFile() { return Without(0); }
  EntryDatabaseBuilder& WithoutEntryIndex() { return Without(1); }
  EntryDatabaseBuilder& WithoutRemarkFile() { return Without(2); }
  EntryDatabaseBuilder& WithoutRemarkIndex() { return Without(3); }

  // The header as the re-indexing job leaves it: the two mark texts stored
  // with their length bytes, every byte behind them as it was.
  EntryDatabaseBuilder& Marked() {
    if (RecordCount() == 0) return *this;
    StoreText<12>(entry_file_, kIndexMarkOffset, kIndexMarkText);
    StoreText<39>(entry_file_, kIndexMessageOffset, kIndexMessageText);
    return *this;
  }

  Bytes EntryFile() const {
    Bytes b = entry_file_;
    for (std::size_t i = 0; i < torn_; ++i) b.push_back(PatternByte(entry_file_.size() + i, 1));
    return b;
  }
  Bytes EntryIndex() const {
    Bytes b = PatternBytes(kEntryIndexSize, 2);
    for (std::size_t i = 0; i < index_.size(); ++i) SetInt16(b, 2 * i, index_[i]);
    b.resize(std::min(index_bytes_, b.size()));
    return b;
  }
  Bytes RemarkFile() const { return PatternBytes(static_cast<std::size_t>(remarks_) * kRemarkRecordSize, 3); }
  Bytes RemarkIndex() const { return PatternBytes(kRemarkIndexSize, 4); }

  // What WriteTo puts into a directory.
  EntryDbContents Contents() const {
    EntryDbContents c;
    if (present_[0]) c.entry_file = EntryFile();
    if (present_[1]) c.entry_index = EntryIndex();
    if (present_[2]) c.remark_file = RemarkFile();
    if (present_[3]) c.remark_index = RemarkIndex();
    return c;
  }

  // The four files in dir under the names of db, leaving out the missing ones.
  void WriteTo(const TempDir& dir, EntryDb db) const {
    const EntryDbFiles f = FilesOf(db);
    if (present_[0]) dir.Write(f.entry_file, EntryFile());
    if (present_[1]) dir.Write(f.entry_index, EntryIndex());
    if (present_[2]) dir.Write(f.remark_file, RemarkFile());
    if (present_[3]) dir.Write(f.remark_index, RemarkIndex());
  }

 private:
  EntryDatabaseBuilder& Without(int file) {
    present_[static_cast<std::size_t>(file)] = false;
    return *this;
  }

  Bytes entry_file_;
  std::array<std::int16_t, kEntrySlots> index_{};
  int remarks_ = 0;
  std::size_t torn_ = 0;
  std::size_t index_bytes_ = kEntryIndexSize;
  std::array<bool, 4> present_{true, true, true, true};
};

// Both databases as large as the format allows: 8180 entries in groups of
// five, a primary event and its four reminders, every link slot used. Good
// links mixed with links past the file, negative back-links, links the other
// side does not return, and remark links beyond the 15000 remarks.
inline EntryDatabaseBuilder LargestEntryDatabase() {
  const auto link = [](int record) { return static_cast<std::int16_t>(record + 1); };
  EntryDatabaseBuilder b(kEntrySlots + 1);
  b.RemarkRecords(15000);
  for (int p = 1; p <= kEntrySlots; p += 5) {
    const int group = (p - 1) / 5;
    // The primary's own primary link: an earlier primary that does not list
    // it, or in every seventh group a record past the file.
    b.Primary(p, group % 7 == 0 ? std::int16_t{9000} : link(p > 5 ? p - 5 : 0));
    for (int j = 1; j <= 4; ++j) {
      const int r = p + j;
      b.Reminder(p, j, link(r));
      // Every third group's first reminder links back negatively.
      b.Primary(r, group % 3 == 0 && j == 1 ? static_cast<std::int16_t>(-link(p)) : link(p));
      // A reminder's own reminder slots name its siblings, which never
      // return the link; in every eleventh group they lie past the file.
      for (int k = 1; k <= 4; ++k) b.Reminder(r, k, group % 11 == 0 ? std::int16_t{-9100} : link(p + (j + k) % 5));
    }
  }
  for (int r = 1; r <= kEntrySlots; ++r) {
    b.InUse(r);
    for (int k = 1; k <= kRemarkSlots; ++k)
      b.Remark(r, k, static_cast<std::int16_t>((r * kRemarkSlots + k) * 7919 % 20000 + 1));
  }
  return b;
}

inline std::optional<Bytes> ReadIfThere(const TempDir& dir, std::string_view name) {
  if (!dir.Exists(name)) return std::nullopt;
  return dir.Read(name);
}
inline EntryDbContents ReadEntryDb(const TempDir& dir, EntryDb db) {
  const EntryDbFiles f = FilesOf(db);
  return {ReadIfThere(dir, f.entry_file), ReadIfThere(dir, f.entry_index), ReadIfThere(dir, f.remark_file),
          ReadIfThere(dir, f.remark_index)};
}

}  // namespace korvex::test
