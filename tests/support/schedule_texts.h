// The texts mode S shows, as the user must see them: the unit and the
// end-to-end tests compare the screen with these, not with the program's own
// copies.
#pragma once

#include <string>
#include <vector>

namespace korvex::test {

inline const std::vector<std::string> kReindexWarning = {
    "Indexing the Schedule and Log databases is a DRASTIC measure.   The ONLY time",
    "you should even consider it is when your databases are corrupted and you have",
    "no reliable backup disks from which you can restore them.  The routine you're",
    "about to go through will read each Schedule & Log entry in your current files",
    "and attempt to index it.   If the routine finds any faulty links to other re-",
    "cords, it will simply erase them,  possibly leaving  reminders that no longer",
    "link to primary events, and possibly eradicating remarks.  The purpose of the",
    "routine is to attempt to  SALVAGE  whatever it can in order to make your data",
    "useful.  Again, this routine should be used only if you have no alternative.",
};
inline constexpr const char* kReindexFirstQuestion = "Do you wish to proceed with this drastic measure? ";
inline constexpr const char* kReindexSecondQuestion = "ARE YOU SURE you wish to proceed? ";

}  // namespace korvex::test
