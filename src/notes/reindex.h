// The note repair of run mode N: after a warning and two questions it asks
// for a month ("MAR 91") and erases every link from that month's notes to a
// portion record that cannot be read. Notes, their content and the portion
// and index files are never changed otherwise.
#pragma once

#include "common/session_state.h"
#include "notes/note_files.h"

namespace korvex {

// The whole job: warning, questions, month, pass.
void ReindexNotes(SessionState& s);

// The pass over the month that MonthName and YearText name, with the files
// of m: every note in use, every non-zero link tested by reading its portion
// record, every link that fails erased by its own read-modify-write of the
// note. A month whose files do not all open is left alone. m's files are
// closed afterwards, the note file flushed to disk first when it was written.
void ReindexNoteMonth(SessionState& s, NoteMonth& m);

}  // namespace korvex
