/*
 * Turns a problem code and the facts of one case into an English sentence. A constant table holds
 * one row for each code, and its rows are handed out by number, by name or as a whole. For a
 * broken link, LinkFacts works out which record it names and why that fails; ProblemSentence then
 * picks a template from the row and has Fill replace its placeholders. Nothing here keeps state
 * between calls.
 */
#include "common/problems.h"

#include <algorithm>

namespace korvex {

namespace {

using C = ProblemCode;

// Row i must hold the code whose number is i: ProblemOf indexes by number and does not look at the
// code field, so a row out of order would give a problem another one's words. A name in braces
// must be one that Fill knows, or it appears in the sentence as written.
constexpr std::array<ProblemKind, kProblemCodes> kTable = {{
    {C::kNone, "none", ' ', false, "nothing", "nothing is wrong", ""},
    {C::kNoRecord, "no-record", 'S', true, "no record", "entry {entry}'s {slot} is {value}: entry {target} {reason}",
     ""},
    {C::kPrimaryNotReturned, "primary-not-returned", 'S', true, "primary not returned",
     "entry {entry}'s {slot} is {value}: entry {target} does not list entry {entry} among its reminders",
     "entry {entry}'s {slot} is {value}: entry {target} listed entry {entry} among its reminders until this run "
     "erased entry {target}'s {partner}"},
    {C::kReminderNotReturned, "reminder-not-returned", 'S', true, "reminder not returned",
     "entry {entry}'s {slot} is {value}: entry {target} does not name entry {entry}, with a positive link, as its "
     "primary event",
     "entry {entry}'s {slot} is {value}: entry {target} named entry {entry} as its primary event until this run "
     "erased entry {target}'s {partner}"},
    {C::kRemarkPastEnd, "remark-past-end", 'S', true, "remark past end",
     "entry {entry}'s {slot} is {value}, past the end of {file}, which holds {count} remarks", ""},
    {C::kNoPortion, "no-portion", 'N', true, "no portion", "note {entry}'s {slot} is {value}: {reason}", ""},
    {C::kEntriesReindexed, "entries-reindexed", 'S', false, "header marked",
     "the header of {file} is marked RE-INDEXED: mode S has checked the links of every entry in use", ""},
    {C::kClientRecordReplaced, "client-record-replaced", 'C', false, "client record replaced",
     "client record {entry} of {file} cannot be read: it is replaced by a blank record marked as replaced", ""},
    {C::kClientIndex, "client-index", 'C', true, "client index rebuilt",
     "the client index {file} and its {count} client records differ in {reason}", ""},
    {C::kClientOrder, "client-order", 'C', true, "clients reordered",
     "mode C's order of the {count} clients of {file} moves {reason}", ""},
    {C::kTornTail, "torn-tail", 'C', true, "torn tail", "record {entry} of {file} is torn: {reason}", ""},
    {C::kMissingFile, "missing-file", ' ', true, "missing file", "the {what} {file} is missing", ""},
    {C::kUnreadableFile, "unreadable-file", ' ', true, "unreadable file", "the {what} {file} cannot be read ({reason})",
     ""},
    {C::kInUseUnreadable, "in-use-unreadable", ' ', true, "in use past the end",
     "{what} {entry} is marked in use but lies past the end of {file}", ""},
    {C::kSettingsMissing, "settings-missing", ' ', true, "settings missing",
     "the settings file {file} is missing: korvex runs no job; drive C is inspected", ""},
    {C::kSettingsDrive, "settings-drive", ' ', true, "drive not a letter",
     "a drive letter of {file} is not a letter: byte {value}", ""},
    {C::kLockPresent, "lock-present", ' ', true, "lock present", "the lock file {file} is there, {reason}", ""},
    {C::kTooManyRecords, "too-many-records", ' ', true, "too many records",
     "the {what} {file} holds {count} records, more than the {value} its format can count", ""},
    // The reason names the file or directory, what is wrong with it and the job it stops.
    {C::kJobNeedsFile, "job-needs-file", ' ', true, "job needs file", "{reason}", ""},
}};

// The placeholder at the start of text ("{entry}..."), filled in.
bool Fill(std::string_view name, const ProblemFacts& f, std::string& out) {
  // A name outside this chain gives false with out untouched, so that the caller can still copy
  // the text as it stands.
  if (name == "file")
    out += f.file;
  else if (name == "entry")
    out += std::to_string(f.entry);
  else if (name == "slot")
    out += f.slot;
  else if (name == "value")
    out += std::to_string(f.value);
  else if (name == "target")
    out += std::to_string(f.target);
  else if (name == "count")
    out += std::to_string(f.count);
  else if (name == "reason")
    out += f.reason;
  else if (name == "partner")
    out += f.partner;
  else if (name == "what")
    out += f.what;
  else
    return false;
  return true;
}

}  // namespace

const ProblemKind& ProblemOf(ProblemCode code) {
  const auto i = static_cast<std::size_t>(code);
  // A number past the table, such as 40 cast to the enum, gives row 0, "none", so the reference is
  // valid for whatever value comes in.
  return kTable[i < kTable.size() ? i : 0];
}

std::span<const ProblemKind> ProblemTable() { return kTable; }

const ProblemKind* ProblemNamed(std::string_view name) {
  const auto it = std::find_if(kTable.begin(), kTable.end(), [&](const ProblemKind& k) { return k.name == name; });
  // The pointer leads into the constant table and stays valid for the whole run. "none" is a name
  // like the others and finds row 0, so it does not give null.
  return it == kTable.end() ? nullptr : &*it;
}

std::string ProblemSentence(ProblemCode code, const ProblemFacts& facts, bool cascade) {
  const ProblemKind& kind = ProblemOf(code);
  // A kind with an empty cascade template falls back to its plain sentence: kNoRecord reads the
  // same with cascade true or false.
  const std::string_view text = cascade && !kind.cascade.empty() ? kind.cascade : kind.sentence;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // A brace that is never closed leaves close at npos and is copied as plain text, as is one
    // around an unknown name.
    const std::size_t close = text[i] == '{' ? text.find('}', i) : std::string_view::npos;
    // For "{slot} is" at i = 0, close is 5, the name is the 4 characters from 1, and the scan goes
    // on at 6. The filled-in words go to out and are not scanned again, so braces in a file name
    // or a reason stay as they are.
    if (close != std::string_view::npos && Fill(text.substr(i + 1, close - i - 1), facts, out)) {
      i = close + 1;
      continue;
    }
    out += text[i++];
  }
  return out;
}

std::string SlotWords(std::string_view slot, int number) {
  // The number is ignored for this slot; "reminder" with 2 gives "reminder link 2".
  if (slot == "primary") return "primary-event link";
  return std::string(slot) + " link " + std::to_string(number);
}

ProblemFacts LinkFacts(ProblemCode code, std::string_view file, long entry, std::string_view slot, int number,
                       long value, long count) {
  ProblemFacts f;
  f.file = std::string(file);
  f.entry = entry;
  f.slot = SlotWords(slot, number);
  f.value = value;
  // Stored links count from 1 and records from 0, and the sign does not change which record is
  // meant: 5 and -5 both name record 4.
  f.target = (value < 0 ? -value : value) - 1;
  f.count = count;
  // With a count of 4 the records are 0 to 3: link 5 names record 4, past the end, while link 4
  // names record 3, which is inside, so the reason becomes that it cannot be read.
  const bool past_end = f.target >= count;
  if (code == ProblemCode::kNoRecord)
    f.reason = past_end ? "lies past the end of " + f.file + ", which holds " + std::to_string(count) + " records"
                        : "cannot be read in " + f.file;
  // The sign is tested first: link -9 into a file of 4 portions is reported as negative, although
  // its record 8 lies past the end too. For codes other than these two, reason stays empty.
  if (code == ProblemCode::kNoPortion)
    f.reason = value < 0  ? std::string("a negative link names no portion")
               : past_end ? "portion " + std::to_string(f.target) + " lies past the end of " + f.file +
                                ", which holds " + std::to_string(count) + " portions"
                          : "portion " + std::to_string(f.target) + " of " + f.file + " cannot be read";
  return f;
}

// Zero takes the singular, "no entry"; every number but 0 and 1 takes the plural.
std::string Counted(long n, std::string_view one, std::string_view many) {
  if (n == 0) return "no " + std::string(one);
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace korvex
