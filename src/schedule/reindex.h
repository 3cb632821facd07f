// The job of mode S: after a warning and two confirmations, one pass over
// the Log database and one over the Schedule database, each erasing every
// primary-event, reminder and remark link that leads nowhere or is not
// returned, and marking the entry file's header.
#pragma once

#include <cstdint>

#include "common/session_state.h"

namespace korvex {

void ReindexScheduleAndLog(SessionState& s);

// After the job: the links of both databases that still break a rule, as
// the run has left the files (another run would erase them), by the same
// rules; every file is opened for reading only and nothing is written.
std::int32_t BrokenScheduleAndLogLinks(SessionState& s);

}  // namespace korvex
