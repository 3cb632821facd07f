// The network's shareable mark on a file and the shared file-open mode that
// goes with it. Both act only in multi-user mode.
#pragma once

#include <string_view>

#include "common/session_state.h"

namespace korvex {

// Marks a file shareable for the network (nothing to do on Linux) and opens
// record files in the shared mode from now on.
void MarkShareable(SessionState& s, std::string_view name);

}  // namespace korvex
