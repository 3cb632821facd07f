// The texts the note job shows, as a user reads them on the screen.
#pragma once

#include <string>
#include <vector>

namespace korvex::test {

// Holds the warning as one string per screen row, followed by the prompts as single strings. The
// uneven runs of spaces and the word split over two rows ("re-", "cords") belong to the text, so
// reflowing or trimming a row changes what it matches.
inline const std::vector<std::string> kNoteWarning = {
    "     Indexing the Note databases is a     DRASTIC     measure.  The ONLY time",
    "you should even consider it is when your note data are corrupted and you have",
    "no reliable backup disks from which you can restore them.  The routine you're",
    "about  to go  through  will  read  every  single  entry  in  your  note  file",
    "and attempt to index it.   If the routine finds any faulty links to other re-",
    "cords, it will simply erase them, possibly eradicating portions of some notes.",
    "The purpose of the routine is to attempt to  SALVAGE  whatever it can in order",
    "to make your data useful.  This routine should be used only as a LAST RESORT.",
};
// The space at the end is part of this prompt and of the two below.
inline const std::string kFirstQuestion = "Do you wish to proceed with this drastic measure? ";
inline const std::string kSecondQuestion = "ARE YOU SURE you wish to proceed? ";
inline const std::string kMonthPrompt = "\"Mon Yr\" of month's notes to be indexed: ";

}  // namespace korvex::test
