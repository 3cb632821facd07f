// The sort pass of the client-list job: the alphabetical order of the client
// records, built by insertion into the fixed tables SortKeys and SortOrder.
#pragma once

#include <cstdint>

#include "clients/client_files.h"
#include "clients/work_tables.h"

namespace korvex {

inline constexpr std::size_t kKeyLength = 7;
using SortKey = FixedText<kKeyLength>;

// The key of a client: the upper-cased name from the first occurrence of the
// initial that the index entry gives back (the character 64 + entry mod 32,
// truncated toward zero), or that initial alone; its first 7 characters.
SortKey ClientKey(std::int16_t entry, const FixedText<30>& name);

// Places key for record r: before the first used slot whose key is greater at
// the first position where they differ, behind every key that equals it or
// that it begins, or in the first empty slot. The used slots from there move
// up one; what slot 4000 held is lost, and a key that would go behind slot
// 3999 is not placed.
void InsertKey(WorkTables& t, const SortKey& key, int r);

// Fills SortKeys and SortOrder from the open client file: true at its end,
// false when the user stopped it with Esc.
bool AlphabetizeClients(SessionState& s, ClientFiles& f, WorkTables& t);

}  // namespace korvex
