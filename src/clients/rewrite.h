// The rewrite of the client-list job: the client file written anew in the
// order of the sort pass, with every index entry moved along with its record.
// The new file is built beside the old one and replaces it in one step, so
// that every client is in the client file at every moment.
#pragma once

#include "clients/client_files.h"
#include "clients/work_tables.h"

namespace korvex {

// Writes the clients of SortOrder, from sorted position 1, into the
// temporary file, moves the index entries, and puts the temporary file in
// the client file's place. Esc stops it with the client file unchanged.
void WriteSortedClientFile(SessionState& s, ClientFiles& f, WorkTables& t);
// Writes the index in memory as record 0 of the open client index.
void SaveClientIndex(ClientFiles& f);
// True when the files of letter are there. Only C (either case) is tested:
// the client file is opened again and stays open; when it cannot be opened,
// the user is told and answers with Enter, Esc, F6 or F10.
bool FilesOnDisk(SessionState& s, ClientFiles& f, char letter);

}  // namespace korvex
