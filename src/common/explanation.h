// How a job tells the record of changes why it makes a change: only when a
// report is asked for, so that a run without one builds no explanation.
#pragma once

#include <string>
#include <utility>

#include "changes/file_changes.h"
#include "common/problems.h"
#include "common/session_state.h"

namespace korvex {

// The record of changes when it wants explanations, otherwise null.
inline changes::FileChanges* Explainer(SessionState& s) {
  changes::FileChanges* c = s.dos.Changes();
  return c != nullptr && c->Explaining() ? c : nullptr;
}

inline changes::FileChanges::Why WhyOf(ProblemCode code, const ProblemFacts& facts, bool cascade = false) {
  return {static_cast<std::uint8_t>(code), ProblemSentence(code, facts, cascade), cascade};
}

}  // namespace korvex
