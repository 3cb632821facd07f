// The link rules of the Schedule and Log databases: when a primary-event,
// reminder or remark link of an entry is broken. Mode S erases every link
// they find broken; the inspect tool reports them as they stand on disk.
#pragma once

#include <cstdint>

#include "schedule/entry_database.h"

namespace korvex {

// Which rule a link breaks; the numbers are those of the rules.
enum class LinkRule : std::uint8_t {
  kHolds = 0,
  kNoRecord = 1,             // greater than the entry count, or its record cannot be read
  kPrimaryNotReturned = 2,   // the primary event does not list the entry among its reminders
  kReminderNotReturned = 3,  // the reminder does not name the entry, with a positive link, as its primary
  kRemarkPastEnd = 4,        // greater than the remark count
};

// A link value designates the record of its magnitude minus 1; -32768 has
// no positive magnitude in 16 bits and designates record 32767.
inline std::int32_t LinkedRecord(std::int16_t v) { return (v < 0 ? -static_cast<std::int32_t>(v) : v) - 1; }

// True when one of the four ReminderLinks of primary is exactly i + 1.
inline bool ListsReminder(const EntryRecord& primary, int i) {
  for (int j = 1; j <= kReminderSlots; ++j)
    if (GetInt16(primary, ReminderLinkOffset(j)) == i + 1) return true;
  return false;
}

// A link v (not 0) to another entry, with n records in the entry file:
// broken when it lies past the end or its record cannot be read, otherwise
// when returns(record read) is false. before_read() runs just before the
// linked record is read into the buffer, which it then holds; read, when
// given, receives the result of that read.
template <typename BeforeRead, typename Returns>
LinkRule EntryLinkRule(EntryDatabase& db, std::int16_t v, std::int64_t n, BeforeRead before_read, IoResult* read,
                       Returns returns, LinkRule not_returned) {
  if (v > n) return LinkRule::kNoRecord;
  before_read();
  const IoResult r = ReadEntry(db, LinkedRecord(v));
  if (read != nullptr) *read = r;
  if (r != dos::kOk) return LinkRule::kNoRecord;
  return returns(db.Buffer) ? LinkRule::kHolds : not_returned;
}

// The PrimaryLink v of entry i: the primary event must list i among its
// reminders.
template <typename BeforeRead>
LinkRule PrimaryLinkRule(EntryDatabase& db, int i, std::int16_t v, std::int64_t n, BeforeRead before_read,
                         IoResult* read = nullptr) {
  return EntryLinkRule(
      db, v, n, before_read, read, [i](const EntryRecord& primary) { return ListsReminder(primary, i); },
      LinkRule::kPrimaryNotReturned);
}

// A ReminderLinks value w of entry i: the reminder must name i, with a
// positive link, as its primary event.
template <typename BeforeRead>
LinkRule ReminderLinkRule(EntryDatabase& db, int i, std::int16_t w, std::int64_t n, BeforeRead before_read,
                          IoResult* read = nullptr) {
  return EntryLinkRule(
      db, w, n, before_read, read,
      [i](const EntryRecord& reminder) { return GetInt16(reminder, kPrimaryLinkOffset) == i + 1; },
      LinkRule::kReminderNotReturned);
}

// A RemarkLinks value with m records in the remark file (m >= 0): only a
// positive link can be greater. No remark record is read.
inline bool RemarkLinkBroken(std::int16_t link, std::int64_t m) { return link > m; }

}  // namespace korvex
