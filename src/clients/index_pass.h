// The index pass of the client-list job: every client record is read, one
// that cannot be read is replaced by a marked blank record, and the client
// index is written anew from the records.
#pragma once

#include "clients/client_files.h"

namespace korvex {

// Reads the whole client file and writes the client index anew; when the
// client file cannot be opened, nothing is touched.
void IndexClientFile(SessionState& s, ClientFiles& f);
// Entry k of the index in memory from the record in the buffer.
void ComputeIndexEntry(ClientFiles& f, std::int64_t k);

}  // namespace korvex
