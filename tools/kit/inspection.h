// What korvex-inspect finds in a data directory: for every database, its
// files with their record sizes and counts, torn tails, the index entries in
// use and every link that breaks the link rules as the files stand; the note
// months present, whether the client file is in the order mode C gives, and
// a lock file with its owner. Every file is opened for reading only and no
// lock is taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/problems.h"
#include "dos/dos.h"

namespace korvex::kit {

struct FileReport {
  std::string Role;  // "entry file", "note index", ...
  std::string Name;  // the DOS name, such as C:M--WORK.QDF
  bool Present = false;
  dos::IoResult Error = dos::kOk;  // of opening or reading it; 0 when it could be read
  std::size_t RecordSize = 0;
  std::int64_t Bytes = 0;
  std::int64_t Records = 0;    // whole records
  std::int64_t TornBytes = 0;  // bytes of a torn last record
};

// A link that breaks a rule. Entry is the entry or note record that holds
// it; Slot is "primary", "reminder", "remark" or "portion" with SlotNumber 1
// to 4 or 1 to 17 (0 for the one primary link).
// Code is its number in the problem table (common/problems.h) and Text the
// table's sentence, as the report of the run that erases it gives them.
struct LinkFinding {
  std::int32_t Entry = 0;
  std::string Slot;
  int SlotNumber = 0;
  std::int16_t Value = 0;
  int Rule = 0;
  std::string RuleName;
  int Code = 0;
  std::string Text;
  friend bool operator==(const LinkFinding&, const LinkFinding&) = default;
};

// Anything else that is wrong: Kind is the name of the problem table
// ("missing-file", "unreadable-file", "too-many-records", "torn-tail",
// "in-use-unreadable", "client-order", "client-index", "settings-missing",
// "settings-drive", "lock-present", "job-needs-file") and Code its number
// there. File names the file, Entry the record where one is meant (0
// otherwise), Detail is the table's sentence.
struct Problem {
  std::string Kind;
  std::string File;
  std::int32_t Entry = 0;
  std::string Detail;
  int Code = 0;
};

struct ClientOrder {
  bool Sorted = false;                 // false when mode C would not sort (more than 3999 clients)
  bool InOrder = true;                 // the file's order is the one mode C gives
  std::int32_t FirstMisplaced = 0;     // the first record whose place mode C changes, 0 when none
  std::int32_t Misplaced = 0;          // records whose place mode C changes
  std::int32_t MixedCaseNames = 0;     // names with a lower-case letter
  std::int32_t StaleIndexEntries = 0;  // index entries that differ from the ones the records give
  bool TemporaryFilePresent = false;   // CLNT.$$$ left by an interrupted mode C
};

struct DatabaseReport {
  std::string Name;    // "Log", "Schedule", "Notes MAR 91", "Clients"
  std::string Kind;    // "entries", "notes", "clients"
  std::string Month;   // notes: "MAR 91"
  bool Found = false;  // at least one of its files is there
  std::vector<FileReport> Files;
  std::int32_t InUse = 0;  // index entries in use
  std::string IndexMark;   // entries: the header's mark, "RE-INDEXED" after mode S
  std::vector<LinkFinding> Links;
  std::vector<Problem> Problems;
  std::optional<ClientOrder> Clients;
  std::size_t Broken() const { return Links.size() + Problems.size(); }
};

struct SettingsReport {
  FileReport File;
  char DataDrive = 'C';
  char LockDrive = 'C';
  bool MultiUser = false;
  std::vector<Problem> Problems;
};

struct LockReport {
  std::string Name;
  bool Present = false;
  dos::IoResult Error = dos::kOk;
  std::string Owner;
};

struct Inspection {
  std::string Directory;  // absolute
  SettingsReport Settings;
  std::vector<DatabaseReport> Databases;
  std::vector<std::string> NoteMonths;  // "JAN 91", in calendar order
  LockReport Lock;
  std::vector<Problem> Problems;  // of the directory: a drive that cannot be listed, a lock file
  std::size_t Broken() const;
};

// Inspects what dos names: the settings file in its current directory and
// the databases on the data drive that the settings give (C when there are
// no settings). directory is named in the result as an absolute path.
Inspection Inspect(dos::Dos& dos, std::string directory);

// True for the name of a note file of some month, such as MAR91NOT.QDF in
// any case; month and year then hold MAR and 91.
bool IsNoteFileName(std::string_view name, int& month, std::string& year);

// The rule names of LinkFinding::RuleName.
std::string_view EntryRuleName(int rule);
inline constexpr std::string_view kPortionRuleName = "no-portion";

// A link found broken, with its code and sentence: file is the file it
// points into, which holds count records.
LinkFinding BrokenLink(std::int32_t entry, std::string slot, int number, std::int16_t value, int rule,
                       std::string_view rule_name, ProblemCode code, std::string_view file, long count);

}  // namespace korvex::kit
