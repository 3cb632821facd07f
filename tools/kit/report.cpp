/*
 * Turns a finished Inspection into text in three forms without changing it or opening a file.
 * SummaryText and VerboseText share the helpers for the settings, problem, lock and closing lines,
 * so a change of wording there shows in both. JsonText passes one JsonWriter through WriteFile,
 * WriteLinks and WriteProblems, each of which appends one complete value at the writer's current
 * place. A key must therefore be written just before such a call when the value belongs to an
 * object. The order of the calls is the order of the members in the output.
 */
#include "kit/report.h"

#include <cstdio>

#include "common/json_writer.h"

namespace korvex::kit {

namespace {

// Text at or over the width comes back whole, never cut, so a longer name pushes the rest of its
// table row to the right. Right keeps the same rule.
std::string Padded(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string Right(const std::string& s, std::size_t width) {
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

std::string SettingsLine(const Inspection& in) {
  const SettingsReport& s = in.Settings;
  // Returns before the drives are read: without the file, DataDrive and LockDrive hold no setting
  // worth printing.
  if (!s.File.Present) return "Settings: Q-D-RATE.DAT is missing; drive C inspected\n";
  std::string t = "Settings: Q-D-RATE.DAT, data drive ";
  t += s.DataDrive;
  t += ", lock drive ";
  t += s.LockDrive;
  t += s.MultiUser ? ", multi-user\n" : ", single-user\n";
  return t;
}

std::string Files(const DatabaseReport& d) {
  int present = 0;
  // Present counts as 0 or 1, so four files with one missing give "3/4".
  for (const FileReport& f : d.Files) present += f.Present;
  return std::to_string(present) + "/" + std::to_string(d.Files.size());
}

std::string LockLine(const Inspection& in) {
  if (!in.Lock.Present) return "Lock: " + in.Lock.Name + " is not there\n";
  // Presence and readability are separate: a lock file that is there but gave an error has no
  // usable Owner, so the name is not quoted.
  if (in.Lock.Error != dos::kOk) return "Lock: " + in.Lock.Name + " is there; its owner cannot be read\n";
  return "Lock: " + in.Lock.Name + " is there, held by \"" + in.Lock.Owner + "\"\n";
}

// Splits the total into links, counted here over the databases, and the rest. Three broken things
// with one link give "3 things are broken: 1 link and 2 other problems."; two problems without a
// link give "2 things are broken: 2 problems.", since "other" needs links to contrast with.
std::string Closing(const Inspection& in) {
  const std::size_t n = in.Broken();
  if (n == 0) return "Nothing is broken.\n";
  std::size_t links = 0;
  for (const DatabaseReport& d : in.Databases) links += d.Links.size();
  const auto count = [](std::size_t k, const char* one, const char* many) {
    return std::to_string(k) + " " + (k == 1 ? one : many);
  };
  std::string parts;
  if (links > 0) parts = count(links, "link", "links");
  if (links > 0 && n > links) parts += " and ";
  // The test also guards the subtraction below: both counts are unsigned, so a difference below
  // zero would wrap to a huge number.
  if (n > links)
    parts += count(n - links, links > 0 ? "other problem" : "problem", links > 0 ? "other problems" : "problems");
  return std::to_string(n) + (n == 1 ? " thing is" : " things are") + " broken: " + parts + ".\n";
}

std::string ProblemLine(const Problem& p) {
  return "  " + p.Kind + " (" + std::to_string(p.Code) + "): " + p.Detail + "\n";
}

}  // namespace

std::string LinkLine(const std::string& database, const LinkFinding& f) {
  // Only portions belong to notes; the other slots are links of entries. With a slot number the
  // line reads "Notes MAR 91 note 7 portion 3 = 40: no-portion".
  std::string t = database + (f.Slot == "portion" ? " note " : " entry ") + std::to_string(f.Entry) + " " + f.Slot;
  // Number 0 marks the one primary link, which is written without a number, as in "Log entry 5
  // primary = 9: ".
  if (f.SlotNumber != 0) t.append(" ").append(std::to_string(f.SlotNumber));
  return t + " = " + std::to_string(f.Value) + ": " + f.RuleName;
}

std::string SummaryText(const Inspection& in) {
  std::string t = "Data directory: " + in.Directory + "\n" + SettingsLine(in) + "\n";
  // The heading fixes the column widths used below: 14 + 6 for the name and files, then 9, 9 and
  // 14, then two spaces. A changed width must be changed in both places.
  t += "Database       Files  Records   In use  Broken links  Other problems\n";
  for (const DatabaseReport& d : in.Databases) {
    t += Padded(d.Name, 14);
    if (!d.Found) {
      t += " none\n";
      continue;
    }
    // The row has room for one record count and takes that of the first file in the list, so the
    // order of Files matters here.
    const std::int64_t records = d.Files.empty() ? 0 : d.Files[0].Records;
    t += Right(Files(d), 6) + Right(std::to_string(records), 9) + Right(std::to_string(d.InUse), 9) +
         Right(std::to_string(d.Links.size()), 14) + "  ";
    std::string kinds;
    for (const Problem& p : d.Problems) {
      // A kind already listed is skipped: three torn tails give one "torn-tail". The table thus
      // shows which kinds occur, not how many; VerboseText gives each problem its own line.
      if (kinds.find(p.Kind) != std::string::npos) continue;
      kinds += (kinds.empty() ? "" : ", ") + p.Kind;
    }
    t += (kinds.empty() ? "-" : kinds) + "\n";
  }
  t += "\n";
  // Only problems of the settings and of the directory get full lines here; those of a database
  // stay in its row.
  for (const Problem& p : in.Settings.Problems) t += ProblemLine(p);
  for (const Problem& p : in.Problems) t += ProblemLine(p);
  return t + LockLine(in) + Closing(in);
}

std::string VerboseText(const Inspection& in) {
  std::string t = "Data directory: " + in.Directory + "\n" + SettingsLine(in);
  for (const Problem& p : in.Settings.Problems) t += ProblemLine(p);
  t += "Note months:";
  for (const std::string& m : in.NoteMonths) t += " " + m;
  t += in.NoteMonths.empty() ? " none\n" : "\n";
  for (const DatabaseReport& d : in.Databases) {
    t += "\n" + d.Name + (d.Found ? "\n" : ": none\n");
    if (!d.Found) continue;
    for (const FileReport& f : d.Files) {
      // snprintf stops at 159 characters and drops the rest, the newline included, so a wider
      // format needs a larger buffer.
      char line[160];
      // Three cases in order: a missing file, one that failed with no bytes counted, and the rest.
      // A file with an error but a byte count still gets the line of figures.
      if (!f.Present)
        std::snprintf(line, sizeof line, "  %-16s %-14s missing\n", f.Role.c_str(), f.Name.c_str());
      else if (f.Error != dos::kOk && f.Bytes == 0)
        std::snprintf(line, sizeof line, "  %-16s %-14s cannot be read (error %u)\n", f.Role.c_str(), f.Name.c_str(),
                      static_cast<unsigned>(f.Error));
      else
        std::snprintf(line, sizeof line, "  %-16s %-14s %5zu-byte records: %lld, %lld bytes, torn tail %lld\n",
                      f.Role.c_str(), f.Name.c_str(), f.RecordSize, static_cast<long long>(f.Records),
                      static_cast<long long>(f.Bytes), static_cast<long long>(f.TornBytes));
      t += line;
    }
    t += "  index entries in use: " + std::to_string(d.InUse) + "\n";
    if (d.Kind == "entries") t += "  header mark: " + (d.IndexMark.empty() ? std::string("none") : d.IndexMark) + "\n";
    if (d.Clients) {
      const ClientOrder& c = *d.Clients;
      // Sorted is tested first because InOrder starts out true: for a file that mode C would not
      // sort, testing InOrder first could claim the right order.
      t += "  order: " +
           std::string(!c.Sorted   ? "not sorted by mode C (more than 3999 clients)"
                       : c.InOrder ? "as mode C gives it"
                                   : "not as mode C gives it, " + std::to_string(c.Misplaced) +
                                         " clients move, the first is record " + std::to_string(c.FirstMisplaced)) +
           "\n";
      t += "  names with lower-case letters: " + std::to_string(c.MixedCaseNames) + "\n";
      t += "  index entries that differ from the records: " + std::to_string(c.StaleIndexEntries) + "\n";
      if (c.TemporaryFilePresent) t += "  CLNT.$$$ is there, left by an interrupted mode C\n";
    }
    for (const LinkFinding& f : d.Links)
      t += "  " + LinkLine(d.Name, f) + " (" + std::to_string(f.Code) + "): " + f.Text + "\n";
    for (const Problem& p : d.Problems) t += ProblemLine(p);
  }
  t += "\n";
  for (const Problem& p : in.Problems) t += ProblemLine(p);
  return t + LockLine(in) + Closing(in);
}

namespace {

void WriteFile(JsonWriter& j, const FileReport& f) {
  j.BeginObject();
  j.Key("role").Value(f.Role);
  j.Key("name").Value(f.Name);
  j.Key("present").Value(f.Present);
  j.Key("error").Value(static_cast<int>(f.Error));
  j.Key("record_size").Value(static_cast<std::int64_t>(f.RecordSize));
  j.Key("bytes").Value(f.Bytes);
  j.Key("records").Value(f.Records);
  j.Key("torn_bytes").Value(f.TornBytes);
  j.EndObject();
}

}  // namespace

// The manifest of the sample uses this function and WriteLinks too, so a member added or renamed
// here changes both JSON formats.
void WriteProblems(JsonWriter& j, const std::vector<Problem>& problems) {
  j.BeginArray();
  for (const Problem& p : problems) {
    j.BeginObject();
    j.Key("kind").Value(p.Kind);
    j.Key("file").Value(p.File);
    j.Key("entry").Value(p.Entry);
    j.Key("detail").Value(p.Detail);
    j.Key("code").Value(p.Code);
    // Kind and detail again, under the names that WriteLinks uses, so a reader can take "code",
    // "problem" and "text" from either array alike.
    j.Key("problem").Value(p.Kind);
    j.Key("text").Value(p.Detail);
    j.EndObject();
  }
  j.EndArray();
}

void WriteLinks(JsonWriter& j, const std::vector<LinkFinding>& links) {
  j.BeginArray();
  for (const LinkFinding& f : links) {
    j.BeginObject();
    j.Key("entry").Value(f.Entry);
    j.Key("slot").Value(f.Slot);
    j.Key("slot_number").Value(f.SlotNumber);
    j.Key("value").Value(static_cast<int>(f.Value));
    j.Key("rule").Value(f.Rule);
    j.Key("rule_name").Value(f.RuleName);
    j.Key("code").Value(f.Code);
    // The finding carries only the number; its name is looked up in the problem table, so Code
    // must be one of the table's codes.
    j.Key("problem").Value(ProblemOf(static_cast<ProblemCode>(f.Code)).name);
    j.Key("text").Value(f.Text);
    j.EndObject();
  }
  j.EndArray();
}

std::string JsonText(const Inspection& in) {
  JsonWriter j;
  j.BeginObject();
  j.Key("version").Value(kInspectJsonVersion);
  j.Key("program").Value("korvex-inspect " KORVEX_VERSION);
  j.Key("directory").Value(in.Directory);
  j.Key("settings").BeginObject();
  j.Key("file");
  WriteFile(j, in.Settings.File);
  // A view of length 1, since the field is a single char with no terminator. Passed as a plain
  // char it would be taken as an integer, and C would come out as 67.
  j.Key("data_drive").Value(std::string_view(&in.Settings.DataDrive, 1));
  j.Key("lock_drive").Value(std::string_view(&in.Settings.LockDrive, 1));
  j.Key("multi_user").Value(in.Settings.MultiUser);
  j.Key("problems");
  WriteProblems(j, in.Settings.Problems);
  j.EndObject();
  j.Key("note_months").BeginArray();
  for (const std::string& m : in.NoteMonths) j.Value(m);
  j.EndArray();
  j.Key("databases").BeginArray();
  for (const DatabaseReport& d : in.Databases) {
    j.BeginObject();
    j.Key("name").Value(d.Name);
    j.Key("kind").Value(d.Kind);
    // "month", "index_mark" and "order" are left out where they do not apply, not written as null,
    // so a reader must test for the key.
    if (d.Kind == "notes") j.Key("month").Value(d.Month);
    j.Key("found").Value(d.Found);
    j.Key("files").BeginArray();
    for (const FileReport& f : d.Files) WriteFile(j, f);
    j.EndArray();
    j.Key("in_use").Value(d.InUse);
    if (d.Kind == "entries") j.Key("index_mark").Value(d.IndexMark);
    if (d.Clients) {
      const ClientOrder& c = *d.Clients;
      j.Key("order").BeginObject();
      j.Key("sorted").Value(c.Sorted);
      j.Key("in_order").Value(c.InOrder);
      j.Key("first_misplaced").Value(c.FirstMisplaced);
      j.Key("misplaced").Value(c.Misplaced);
      j.Key("mixed_case_names").Value(c.MixedCaseNames);
      j.Key("stale_index_entries").Value(c.StaleIndexEntries);
      j.Key("temporary_file_present").Value(c.TemporaryFilePresent);
      j.EndObject();
    }
    j.Key("links");
    WriteLinks(j, d.Links);
    j.Key("problems");
    WriteProblems(j, d.Problems);
    j.EndObject();
  }
  j.EndArray();
  j.Key("lock").BeginObject();
  j.Key("name").Value(in.Lock.Name);
  j.Key("present").Value(in.Lock.Present);
  j.Key("error").Value(static_cast<int>(in.Lock.Error));
  // Unlike those, "owner" is always present: null means no lock file or an unreadable one, which
  // "present" and "error" tell apart, while a string, even an empty one, was read from the file.
  if (in.Lock.Present && in.Lock.Error == dos::kOk)
    j.Key("owner").Value(in.Lock.Owner);
  else
    j.Key("owner").Null();
  j.EndObject();
  j.Key("problems");
  WriteProblems(j, in.Problems);
  j.Key("broken").Value(static_cast<std::int64_t>(in.Broken()));
  j.EndObject();
  return j.str();
}

}  // namespace korvex::kit
