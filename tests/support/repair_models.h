// What a completed repair pass leaves in a file, worked out on the bytes
// alone by the link rules of the jobs, one record after the other in memory
// and without a single file operation. Fuzz targets and tests compare real
// runs with it, so a run that erases a link it should keep, keeps one it
// should erase, or leaves any other byte changed shows up.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/bytes.h"
#include "notes/note_files.h"
#include "schedule/entry_database.h"
#include "support/temp_dir.h"

namespace korvex::test {

namespace model {

inline std::int16_t Field(const Bytes& file, std::size_t record, std::size_t size, std::size_t offset) {
  return GetInt16(file, record * size + offset);
}
inline void Clear(Bytes& file, std::size_t record, std::size_t size, std::size_t offset) {
  SetInt16(file, record * size + offset, 0);
}
inline void Text(Bytes& file, std::size_t at, std::string_view text) {
  file[at] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) file[at + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

}  // namespace model

// One pass of mode S over a database: entry_file as it was, the entry index
// file (nothing when it is missing) and the number of remark records
// (nothing when the remark file is missing, so that no count can be had).
inline Bytes RepairedEntryFile(Bytes e, const Bytes* index, std::optional<std::int64_t> remarks) {
  constexpr std::size_t kSize = kEntryRecordSize;
  const std::int64_t n = static_cast<std::int64_t>(e.size() / kSize);
  // A link designates the record of its magnitude minus 1; it leads nowhere
  // when it is past the entry count or that record is not in the file.
  const auto target = [](std::int16_t v) { return std::int64_t{v < 0 ? -std::int64_t{v} : v} - 1; };
  const auto leads_nowhere = [&](std::int16_t v) { return v > n || target(v) >= n; };
  const bool loaded = index != nullptr && index->size() >= kEntryIndexSize;
  for (int i = 1; loaded && i <= kEntrySlots; ++i) {
    if (GetInt16(*index, 2 * static_cast<std::size_t>(i - 1)) == 0 || i >= n) continue;
    const auto r = static_cast<std::size_t>(i);
    std::int16_t reminders[kReminderSlots], remark_links[kRemarkSlots];
    for (int j = 1; j <= kReminderSlots; ++j) reminders[j - 1] = model::Field(e, r, kSize, ReminderLinkOffset(j));
    for (int k = 1; k <= kRemarkSlots; ++k) remark_links[k - 1] = model::Field(e, r, kSize, RemarkLinkOffset(k));

    // The primary event must list entry i among its reminders as it stands now.
    if (const std::int16_t v = model::Field(e, r, kSize, kPrimaryLinkOffset); v != 0) {
      bool listed = false;
      if (!leads_nowhere(v))
        for (int j = 1; j <= kReminderSlots; ++j)
          listed =
              listed || model::Field(e, static_cast<std::size_t>(target(v)), kSize, ReminderLinkOffset(j)) == i + 1;
      if (!listed) model::Clear(e, r, kSize, kPrimaryLinkOffset);
    }
    // Each reminder must name entry i, positively, as its primary event.
    for (int j = 1; j <= kReminderSlots; ++j) {
      const std::int16_t w = reminders[j - 1];
      if (w == 0) continue;
      if (leads_nowhere(w) || model::Field(e, static_cast<std::size_t>(target(w)), kSize, kPrimaryLinkOffset) != i + 1)
        model::Clear(e, r, kSize, ReminderLinkOffset(j));
    }
    // A remark link past the remark file is erased; without a count, none is.
    for (int k = 1; k <= kRemarkSlots; ++k)
      if (remarks && remark_links[k - 1] > *remarks) model::Clear(e, r, kSize, RemarkLinkOffset(k));
  }
  if (n >= 1) {
    model::Text(e, kIndexMarkOffset, kIndexMarkText);
    model::Text(e, kIndexMessageOffset, kIndexMessageText);
  }
  return e;
}

// The pass of mode N over a month: the note file as it was, the note index
// file and the number of portion records. A short index gives the entries it
// holds.
inline Bytes RepairedNoteFile(Bytes notes, const Bytes& index, std::int64_t portions) {
  constexpr std::size_t kSize = kNoteRecordSize;
  const auto count = static_cast<std::int64_t>(notes.size() / kSize);
  Bytes entries(kNoteIndexSize, 0);
  std::copy_n(index.begin(), std::min(index.size(), entries.size()), entries.begin());
  for (int n = 1; n <= kNoteCount && n < count; ++n) {
    if (GetInt16(entries, 2 * static_cast<std::size_t>(n - 1)) == 0) continue;
    for (int k = 1; k <= kPortionLinkCount; ++k) {
      const std::int16_t v = model::Field(notes, static_cast<std::size_t>(n), kSize, PortionLinkOffset(k));
      if (v != 0 && (v < 1 || v > portions))
        model::Clear(notes, static_cast<std::size_t>(n), kSize, PortionLinkOffset(k));
    }
  }
  return notes;
}

// The index entry of a client record (1158 bytes from at), in 16-bit
// arithmetic that wraps: the sum of up to 15 bytes of the client code less 32
// each (1 when that is 0) times 32, plus the name's first character, a to z
// as capitals, less 64 (0 when below).
inline std::int16_t ClientIndexEntry(const Bytes& file, std::size_t at) {
  constexpr std::size_t kCode = 26, kName = 163;
  std::uint16_t sum = 0;
  const std::size_t length = std::min<std::size_t>(file[at + kCode], 15);
  for (std::size_t i = 1; i <= length; ++i) sum = static_cast<std::uint16_t>(sum + file[at + kCode + i] - 32);
  if (sum == 0) sum = 1;
  int c = 0;
  if (file[at + kName] != 0) {
    int first = file[at + kName + 1];
    if (first >= 'a' && first <= 'z') first -= 'a' - 'A';
    c = std::max(0, first - 64);
  }
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(sum * 32 + c));
}

// The client index that belongs to a client file: entry k from record k for
// every record up to 8180, 0 for the rest.
inline Bytes ClientIndexOf(const Bytes& file) {
  constexpr std::size_t kSize = 1158;
  Bytes index(16360, 0);
  const std::size_t records = file.size() / kSize;
  for (std::size_t k = 1; k < records && k <= 8180; ++k)
    SetInt16(index, 2 * (k - 1), ClientIndexEntry(file, k * kSize));
  return index;
}

}  // namespace korvex::test
