// Run mode C: the reorganisation of the client list, the index pass and,
// when the client file allows it, the sort pass and the rewrite.
#pragma once

#include "common/session_state.h"

namespace korvex {

// The index pass; then, when the client file opens again, the free space of
// the data drive's directory exceeds 800 bytes a record and the file holds at
// most 4000 records, the sort pass and, unless the user stopped it with Esc,
// the rewrite. Needs the work tables.
void ReorganizeClientList(SessionState& s);

}  // namespace korvex
