// The work tables of the client-list job: the sort pass's slots and the two
// copies of the index that the rewrite carries over. The session holds them
// from start-up on (SessionState::shell.Tables), so that a run short of memory
// stops before its job begins and no table grows during the job.
#pragma once

#include <array>
#include <cstdint>

#include "common/fixed_text.h"
#include "common/session_state.h"

namespace korvex {

inline constexpr int kSortSlots = 4000;

struct WorkTables {
  std::array<FixedText<7>, kSortSlots> SortKeys;   // 32000 bytes
  std::array<std::int16_t, kSortSlots> SortOrder;  // 8000 bytes
  std::array<std::int16_t, 4000> OldIndexCopy;     // 8000 bytes
  std::array<std::int16_t, 16000> NewIndexCopy;    // 32000 bytes; the first 4000 are used

  // Kept by InsertKey beside SortKeys and SortOrder, whose used slots are
  // always the first SortUsed: each used slot's key characters as one number
  // (PackedKey in clients/sort_pass.cpp), so that an insertion compares keys
  // without unpacking them.
  std::array<std::uint64_t, kSortSlots> SortChars;
  int SortUsed = 0;
};

// New tables for s.shell.Tables, every slot empty; std::bad_alloc when the
// memory is short.
WorkTablesHandle ReserveWorkTables();

// Empties every sort slot.
void ClearSortTables(WorkTables& t);

}  // namespace korvex
