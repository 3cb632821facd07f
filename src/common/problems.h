// The problem table: every kind of problem that a job repairs or the inspect
// tool reports, with a stable number, a short name and a sentence template
// that names the records involved. The jobs' rules decide what is broken;
// this table only names their outcomes, so that the report of a run, its
// counts and the inspect tool say the same thing in the same words.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvex {

// The numbers are stable: a report or a script may keep them. The first four
// are the numbers of the entry link rules (schedule/link_rules.h).
enum class ProblemCode : std::uint8_t {
  kNone = 0,
  kNoRecord = 1,
  kPrimaryNotReturned = 2,
  kReminderNotReturned = 3,
  kRemarkPastEnd = 4,
  kNoPortion = 5,
  kEntriesReindexed = 6,
  kClientRecordReplaced = 7,
  kClientIndex = 8,
  kClientOrder = 9,
  kTornTail = 10,
  kMissingFile = 11,
  kUnreadableFile = 12,
  kInUseUnreadable = 13,
  kSettingsMissing = 14,
  kSettingsDrive = 15,
  kLockPresent = 16,
  kTooManyRecords = 17,
  kJobNeedsFile = 18,
};
inline constexpr std::size_t kProblemCodes = 19;

struct ProblemKind {
  ProblemCode code;
  std::string_view name;     // "primary-not-returned", as the inspect tool's JSON names it
  char repaired_by;          // the mode letter of the job that repairs it, or ' '
  bool inspected;            // the inspect tool reports it
  std::string_view summary;  // a few words for counts: "primary not returned"
  // The sentence, with {placeholders} that ProblemFacts fills in.
  std::string_view sentence;
  // For a link that held when the run began and broke because an earlier
  // change of the same run removed its partner; empty when that cannot be.
  std::string_view cascade;
};

// What a sentence names. Each template uses some of them.
struct ProblemFacts {
  std::string file;     // the DOS name of the file the problem is in
  long entry = 0;       // the entry, note or record that holds the problem
  std::string slot;     // "primary-event link", "reminder link 2", ...
  long value = 0;       // the link as stored
  long target = 0;      // the record the link names
  long count = 0;       // records of the file a link points into
  std::string reason;   // the variable part of a sentence
  std::string partner;  // cascades: the partner's link that this run erased
  std::string what;     // what a file or record is: "entry index", "note"
};

const ProblemKind& ProblemOf(ProblemCode code);
std::span<const ProblemKind> ProblemTable();
// The kind of that name, or nothing.
const ProblemKind* ProblemNamed(std::string_view name);

// The template filled in; the cascade template when cascade is true.
std::string ProblemSentence(ProblemCode code, const ProblemFacts& facts, bool cascade = false);

// The words of a link slot: "primary-event link", "reminder link 2",
// "remark link 12", "portion link 13".
std::string SlotWords(std::string_view slot, int number);

// The facts of a link of an entry or a note, as a rule found it broken: what
// the link names and, for a link that names nothing, why (past the end of
// the file of count records, or a record that cannot be read).
ProblemFacts LinkFacts(ProblemCode code, std::string_view file, long entry, std::string_view slot, int number,
                       long value, long count);

// "1 entry", "12 entries", "no entry".
std::string Counted(long n, std::string_view one, std::string_view many);

// Repairs of one run by problem, counted in every run (one add a repair).
struct ProblemCounts {
  std::array<std::int32_t, kProblemCodes> ByCode{};
  std::int32_t Cascades = 0;  // counted only when the run explains its changes
  void Add(ProblemCode code) { ++ByCode[static_cast<std::size_t>(code)]; }
  std::int32_t Of(ProblemCode code) const { return ByCode[static_cast<std::size_t>(code)]; }
};

}  // namespace korvex
