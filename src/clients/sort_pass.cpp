#include "clients/sort_pass.h"

#include <algorithm>

#include "common/upper_text.h"
#include "locks/lock_files.h"
#include "ui/status_line.h"

namespace korvex {

namespace {

// The last slot a key can be placed in; slot 4000 only receives what moves up.
constexpr int kLastPlace = kSortSlots - 1;

// The characters of a key as one number, the first in the highest byte, so
// that comparing the numbers compares the characters in order, as bytes.
struct PackedKey {
  std::uint64_t chars;
  std::size_t size;
};

inline PackedKey Packed(const SortKey& key) {
  static_assert(SortKey::kCapacity == 7);
  // All seven character bytes, whatever the length; those behind it are
  // masked off when keys are compared.
  const char* c = key.view().data();
  const auto at = [c](int i, int shift) { return std::uint64_t{static_cast<std::uint8_t>(c[i])} << shift; };
  return {at(0, 56) | at(1, 48) | at(2, 40) | at(3, 32) | at(4, 24) | at(5, 16) | at(6, 8), key.size()};
}

// True when key goes before stored: they differ at a position that both have,
// and key's character is the smaller at the first such position. A key that
// begins the other, or that the other begins, goes on.
bool GoesBefore(const PackedKey& key, const SortKey& stored) {
  const PackedKey other = Packed(stored);
  const std::size_t common = std::min(key.size, other.size);
  if (common == 0) return false;
  const std::uint64_t both = ~std::uint64_t{0} << (64 - 8 * common);
  return (key.chars & both) < (other.chars & both);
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
  const PackedKey packed = Packed(key);
  for (int j = 1; j <= kLastPlace; ++j) {
    const auto slot = static_cast<std::size_t>(j - 1);
    if (t.SortOrder[slot] != 0 && !GoesBefore(packed, t.SortKeys[slot])) continue;
    // Slots j to 3999 move up one, both tables together; slot 4000 is lost.
    std::copy_backward(t.SortKeys.begin() + slot, t.SortKeys.end() - 1, t.SortKeys.end());
    std::copy_backward(t.SortOrder.begin() + slot, t.SortOrder.end() - 1, t.SortOrder.end());
    t.SortKeys[slot] = key;
    t.SortOrder[slot] = static_cast<std::int16_t>(r + 1);
    return;
  }
}

bool AlphabetizeClients(SessionState& s, ClientFiles& f, WorkTables& t) {
  CheckLockHeld(s);
  CloseQuietly(s, f.Index);
  f.Index.Bind(s.shell.Names.ClientIndex.view());
  // The index pass has just written the index; one that cannot be read now
  // leaves the entries that pass computed in memory.
  LoadClientIndex(s, f);
  t.SortKeys.fill(SortKey());
  t.SortOrder.fill(0);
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
