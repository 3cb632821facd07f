// The three forms of what korvex-inspect found: a short table, everything as
// text, and everything as JSON (its schema is docs/korvex-inspect.schema.json).
#pragma once

#include <string>

#include "common/json_writer.h"
#include "kit/inspection.h"

namespace korvex::kit {

// The version of the JSON format; 1 had no version member.
inline constexpr int kInspectJsonVersion = 2;

std::string SummaryText(const Inspection& in);
std::string VerboseText(const Inspection& in);
std::string JsonText(const Inspection& in);

// The JSON arrays of links and of problems.
void WriteLinks(JsonWriter& j, const std::vector<LinkFinding>& links);
void WriteProblems(JsonWriter& j, const std::vector<Problem>& problems);

// "Log entry 12 reminder 2 = 345: reminder-not-returned"
std::string LinkLine(const std::string& database, const LinkFinding& f);

}  // namespace korvex::kit
