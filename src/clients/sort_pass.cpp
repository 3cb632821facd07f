#include "clients/sort_pass.h"

#include <algorithm>

#include "common/upper_text.h"
#include "locks/lock_files.h"
#include "ui/status_line.h"

namespace korvex {

namespace {

// The slots a key can be placed in, from the first; slot 4000 only receives
// what moves up.
constexpr int kPlaces = kSortSlots - 1;

// The mask of a key's first size characters in its packed number.
constexpr std::uint64_t LengthMask(std::size_t size) { return ~(~std::uint64_t{0} >> (8 * size)); }

// The characters of a key as one number, the first in the highest byte, so
// that comparing the numbers compares the characters in order, as bytes; the
// bytes behind its length are zero.
std::uint64_t PackedKey(const SortKey& key) {
  static_assert(SortKey::kCapacity == 7);
  const char* c = key.view().data();
  const auto at = [c](int i, int shift) { return std::uint64_t{static_cast<std::uint8_t>(c[i])} << shift; };
  const std::uint64_t all = at(0, 56) | at(1, 48) | at(2, 40) | at(3, 32) | at(4, 24) | at(5, 16) | at(6, 8);
  return all & LengthMask(key.size());
}

// The first of the slots before end whose key goes after the key of chars
// and mask (PackedKey and LengthMask): one that differs from it at a position
// that both have, the key's character being the smaller at the first such
// position; end when there is none. A key that begins the other, or that the
// other begins, goes on. The stored number is cut to the key's length: where
// the two agree up to the shorter length, the key's remaining characters
// (or nothing) meet zeros and never compare smaller.
int FirstPlace(const WorkTables& t, std::uint64_t chars, std::uint64_t mask, int end) {
  for (int i = 0; i < end; ++i) {
    if (chars < (t.SortChars[static_cast<std::size_t>(i)] & mask)) return i;
  }
  return end;
}

}  // namespace

SortKey ClientKey(std::int16_t entry, const FixedText<30>& name) {
  const char initial = static_cast<char>(64 + entry % 32);
  FixedText<30> upper;
  for (char c : name.view()) upper.Append(UpperChar(c));
  const std::size_t at = upper.view().find(initial);
  if (at == std::string_view::npos) return SortKey(std::string_view(&initial, 1));
  return SortKey(upper.view().substr(at));
}

void InsertKey(WorkTables& t, const SortKey& key, int r) {
  // The used slots are the first ones: the scan stops at the first empty
  // slot, where the key goes when no used slot takes it.
  const int end = std::min(t.SortUsed, kPlaces);
  const std::uint64_t mask = LengthMask(key.size());
  const std::uint64_t chars = PackedKey(key);
  const int at = FirstPlace(t, chars, mask, end);
  if (at == kPlaces) return;
  // The used slots from there move up one, the tables together; slot 4000
  // is overwritten. The empty slots behind them stay empty and do not move.
  const auto move_up = [at, end](auto& table) {
    std::copy_backward(table.begin() + at, table.begin() + end, table.begin() + end + 1);
  };
  move_up(t.SortKeys);
  move_up(t.SortOrder);
  move_up(t.SortChars);
  const auto slot = static_cast<std::size_t>(at);
  t.SortKeys[slot] = key;
  t.SortOrder[slot] = static_cast<std::int16_t>(r + 1);
  t.SortChars[slot] = chars;
  t.SortUsed = std::min(t.SortUsed + 1, kSortSlots);
}

bool AlphabetizeClients(SessionState& s, ClientFiles& f, WorkTables& t) {
  CheckLockHeld(s);
  CloseQuietly(s, f.Index);
  f.Index.Bind(s.shell.Names.ClientIndex.view());
  // The index pass has just written the index; one that cannot be read now
  // leaves the entries that pass computed in memory.
  LoadClientIndex(s, f);
  ClearSortTables(t);
  std::int64_t records = 0;
  for (std::int64_t r = 1; r < (records = RecordsOf(f.File)); ++r) {
    Check(f.File.Seek(r));
    Check(f.File.Read(f.Record));
    const SortKey key = ClientKey(f.Memory.Entry(r), ClientNameOf(f.Record));
    FixedText<80> message("Alphabetizing ");
    AppendNumber(message, records - 1);
    message.Append(" records ...");
    AppendNumber(message, r);
    ShowMessage(s, message.view());
    InsertKey(t, key, r);
    if (EscPressed(s)) return false;
  }
  return true;
}

}  // namespace korvex
