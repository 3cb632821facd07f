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

// After the job: the portion links of the month MonthName and YearText name
// that still break the rule, as the run has left the files; every file is
// opened for reading only and nothing is written.
std::int32_t BrokenPortionLinks(SessionState& s);

// Whether the month prompt accepts text as typed into its six-character
// field ("MAR 91", "mar91", "0391", "T"...), checked on a session of its own
// with today's date from dos and no screen or keys; month then names the
// month as the job's files are named by it ("MAR 91").
bool MonthPromptAccepts(dos::Dos& dos, std::string_view text, FixedText<6>& month);

}  // namespace korvex
