// The two questions that a job asks before it changes anything.
#pragma once

#include "common/session_state.h"

namespace korvex {

// Asks "Do you wish to proceed with this drastic measure?" and, on Y, "ARE
// YOU SURE you wish to proceed?", each between two bells on the status line
// and waiting for Y or N. True when both answers are Y. With AnswerYes both
// are answered Y without a key.
bool ConfirmDrasticMeasure(SessionState& s);

}  // namespace korvex
