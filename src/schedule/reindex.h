// The job of mode S: after a warning and two confirmations, one pass over
// the Log database and one over the Schedule database, each erasing every
// primary-event, reminder and remark link that leads nowhere or is not
// returned, and marking the entry file's header.
#pragma once

#include "common/session_state.h"

namespace korvex {

void ReindexScheduleAndLog(SessionState& s);

}  // namespace korvex
