/*
 * Examines a data directory and gathers what is there and what is broken in it into an Inspection.
 * Inspect reads the settings first, because their drive letters decide where everything else is
 * looked for, then visits the two entry databases, the note months, the clients and the lock.
 * Files are opened through OpenForReading, which describes each one and reports why it cannot be
 * used; later steps ask IsOpen to decide what can still be checked. CheckJobNeeds runs last, since
 * it walks the finished database reports and adds to their problems.
 */
#include "kit/inspection.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>

#include "clients/client_files.h"
#include "clients/sort_pass.h"
#include "common/bytes.h"
#include "common/json_writer.h"
#include "common/record_file.h"
#include "common/settings_record.h"
#include "common/upper_text.h"
#include "dates/date_text.h"
#include "locks/lock_files.h"
#include "notes/note_files.h"
#include "schedule/entry_database.h"
#include "schedule/link_rules.h"

namespace korvex::kit {

namespace {

std::string Text(dos::IoResult e) { return "error " + std::to_string(e); }

// A problem of the table, its sentence filled in with facts and the file
// and record it is about.
Problem Found(ProblemCode code, std::string file, std::int32_t entry, ProblemFacts facts = {}) {
  // The facts take the name before file is moved into the Problem: braced initialisers run left to
  // right, so a sentence built from file itself would see a moved-from string.
  facts.file = file;
  facts.entry = entry;
  return {std::string(ProblemOf(code).name), std::move(file), entry, ProblemSentence(code, facts),
          static_cast<int>(code)};
}
// Covers problems that need only words; callers with numbers to tell set count and value on the
// result.
ProblemFacts What(std::string what, std::string reason = {}) {
  ProblemFacts f;
  f.what = std::move(what);
  f.reason = std::move(reason);
  return f;
}

// Opens file for reading only and describes it; a file that is there but
// cannot be opened, or whose size cannot be had, is reported as unreadable.
FileReport OpenForReading(dos::Dos& dos, RecordFile& file, std::string_view name, std::string role,
                          std::size_t record_size, std::vector<Problem>& problems) {
  FileReport f;
  f.Role = std::move(role);
  f.Name = std::string(name);
  f.RecordSize = record_size;
  const dos::Dos::Resolved where = dos.Resolve(name);
  // A name that cannot be resolved counts as missing too, and Error is not set for it, so callers
  // have to look at Present as well as Error.
  f.Present = where.error == dos::kOk && where.exists;
  if (!f.Present) {
    problems.push_back(Found(ProblemCode::kMissingFile, f.Name, 0, What(f.Role)));
    return f;
  }
  file.Bind(name);
  f.Error = file.OpenReadOnly(record_size);
  if (f.Error == dos::kOk) f.Error = file.SizeInBytes(f.Bytes);
  if (f.Error != dos::kOk) {
    file.Close();
    problems.push_back(Found(ProblemCode::kUnreadableFile, f.Name, 0, What(f.Role, Text(f.Error))));
    return f;
  }
  // Only whole records count. With records of 100 bytes, a file of 250 gives 2 records and 50 torn
  // bytes, and the torn tail is reported for record 2, the incomplete one when counting from 0.
  f.Records = f.Bytes / static_cast<std::int64_t>(record_size);
  f.TornBytes = f.Bytes % static_cast<std::int64_t>(record_size);
  if (f.Records > kRecordCountLimit) {
    // korvex stops before it changes anything; nothing in it is read here either.
    file.Close();
    // Besides describing the file, an Error set here keeps ReadFailed from reporting the same file
    // a second time.
    f.Error = dos::kInvalidData;
    ProblemFacts facts = What(f.Role);
    facts.count = f.Records;
    facts.value = kRecordCountLimit;
    problems.push_back(Found(ProblemCode::kTooManyRecords, f.Name, 0, std::move(facts)));
    return f;
  }
  if (f.TornBytes != 0)
    problems.push_back(Found(ProblemCode::kTornTail, f.Name, static_cast<std::int32_t>(f.Records),
                             What("", std::to_string(f.TornBytes) + " of " + std::to_string(record_size) + " bytes")));
  // A torn file stays open, so its whole records are still examined.
  return f;
}

// A read that failed in a file that opened: reported once per file.
void ReadFailed(FileReport& f, dos::IoResult e, std::vector<Problem>& problems) {
  // Error doubles as the mark that this file has been reported: the first failure is kept and
  // later ones are dropped.
  if (f.Error != dos::kOk) return;
  f.Error = e;
  problems.push_back(Found(ProblemCode::kUnreadableFile, f.Name, 0, What(f.Role, Text(e))));
}

// Record n, which its index marks as in use, could not be read: it lies
// past the end of the file, or the file cannot be read.
void InUseUnreadable(FileReport& f, std::int32_t n, std::string_view what, IoResult r, std::vector<Problem>& problems) {
  // Records count from 0. In a file of 10 records, record 9 lies inside, so a failure there is the
  // file's and is told once; record 10 lies past the end and gets a problem of its own.
  if (n < f.Records) {
    ReadFailed(f, r, problems);
    return;
  }
  problems.push_back(Found(ProblemCode::kInUseUnreadable, f.Name, n, What(std::string(what))));
}

bool AnyPresent(dos::Dos& dos, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) {
    const dos::Dos::Resolved r = dos.Resolve(n);
    return r.error == dos::kOk && r.exists;
  });
}

void InspectSettings(dos::Dos& dos, SettingsReport& out) {
  RecordFile file(dos);
  out.File = OpenForReading(dos, file, kSettingsFileName, "settings file", kSettingsRecordSize, out.Problems);
  if (!out.File.Present) {
    // OpenForReading has just added its general missing-file problem as the last one; it is
    // replaced here, so that the absence is told once and in the words for settings.
    out.Problems.back() = Found(ProblemCode::kSettingsMissing, out.File.Name, 0);
    return;
  }
  // A file that is present but closed has already been reported by OpenForReading.
  if (!file.IsOpen()) return;
  SettingsRecord record{};
  const IoResult r = file.Read(record);
  if (r != dos::kOk) {
    // Also a file shorter than one record, which stops korvex with a run-time error.
    ReadFailed(out.File, r, out.Problems);
    return;
  }
  out.DataDrive = static_cast<char>(record[kDataDriveOffset]);
  out.LockDrive = static_cast<char>(record[kLockDriveOffset]);
  out.MultiUser = MultiUserOf(Real6::FromBytes(record, kMultiUserSettingOffset));
  // Each letter is checked by itself, in either case, so two bad letters give two problems. The
  // cast to an unsigned byte keeps a value above 127 from showing as negative.
  for (const char d : {out.DataDrive, out.LockDrive}) {
    if (UpperChar(d) >= 'A' && UpperChar(d) <= 'Z') continue;
    ProblemFacts facts;
    facts.value = static_cast<std::uint8_t>(d);
    out.Problems.push_back(Found(ProblemCode::kSettingsDrive, out.File.Name, 0, facts));
  }
}

// Opens the four files of one entry database, loads its index into db and then walks the index
// slots. Each slot in use has its entry read and its primary, reminder and remark links tested
// with the rule functions from schedule/link_rules.h. The results are counts, problems of whole
// files and a list of broken links.
void InspectEntryDatabase(dos::Dos& dos, char drive, bool log, DatabaseReport& out) {
  out.Name = log ? "Log" : "Schedule";
  out.Kind = "entries";
  const EntryDatabaseNames n =
      EntryDatabaseNamesOf(drive, log ? EntryDatabaseKind::kLog : EntryDatabaseKind::kSchedule);
  const FileName& entry_file = n.EntryFile;
  const FileName& entry_index = n.EntryIndex;
  const FileName& remark_file = n.RemarkFile;
  const FileName& remark_index = n.RemarkIndex;
  // One file of the four is enough to make the database count as found, and the others are then
  // reported as missing. With none of them it is simply absent, which is no problem in itself.
  out.Found = AnyPresent(dos, {entry_file.view(), entry_index.view(), remark_file.view(), remark_index.view()});
  if (!out.Found) return;

  EntryDatabase db(dos);
  auto& p = out.Problems;
  // The order of these four calls fixes the positions in out.Files that the code below relies on:
  // 0 entries, 1 entry index, 2 remarks, 3 remark index.
  out.Files.push_back(OpenForReading(dos, db.EntryFile, entry_file.view(), "entry file", kEntryRecordSize, p));
  out.Files.push_back(OpenForReading(dos, db.EntryIndexFile, entry_index.view(), "entry index", kEntryIndexSize, p));
  out.Files.push_back(OpenForReading(dos, db.RemarkFile, remark_file.view(), "remark file", kRemarkRecordSize, p));
  out.Files.push_back(
      OpenForReading(dos, db.RemarkIndexFile, remark_index.view(), "remark index", kRemarkIndexSize, p));
  // These references are taken after the last push_back, because a growing vector may move its
  // elements and leave them dangling.
  FileReport& entries = out.Files[0];
  FileReport& index = out.Files[1];

  // A short index is reported as torn; the repair then visits no entry.
  const IoResult loaded = LoadEntryIndexes(db);
  // An index without one whole record gets no read failure here, as its length already tells the
  // story.
  if (loaded != dos::kOk && db.EntryIndexFile.IsOpen() && index.Records > 0) ReadFailed(index, loaded, p);
  // Record 0 is no entry, since slots start at 1; it carries the index mark. If it cannot be read,
  // IndexMark is left as it was and no problem is added.
  if (ReadEntry(db, 0) == dos::kOk) {
    FixedText<12> mark;
    mark.ReadFrom(db.Buffer, kIndexMarkOffset);
    out.IndexMark = PcText(mark.view());
  }
  // Without the entry file the slots in use can still be counted from the index, but no link can
  // be followed.
  if (!db.EntryFile.IsOpen()) {
    for (int i = 1; i <= kEntrySlots; ++i) out.InUse += db.Slot(i) != 0;
    return;
  }

  const std::int64_t records = entries.Records, remarks = out.Files[2].Records;
  // Remark links are judged only with the remark file open; the record count of a missing file
  // says nothing about them.
  const bool have_remarks = db.RemarkFile.IsOpen();
  const auto nothing = [] {};
  // A linked record inside the file that cannot be read breaks the link, as
  // for the repair, and tells of a file that cannot be read.
  const auto read_failed = [&](std::int16_t v, IoResult r) {
    // A link past the end of the file is a broken link only; the file itself is blamed just when
    // the linked record should have been there.
    if (r != dos::kOk && LinkedRecord(v) < records) ReadFailed(entries, r, p);
  };
  // The number of a LinkRule is also used as its ProblemCode, so the two enumerations must keep
  // equal values for the rules. Remark links are measured against the remark file, the other kinds
  // against the entry file.
  const auto found = [&](std::int32_t i, std::string slot, int number, std::int16_t value, LinkRule rule) {
    const bool remark = rule == LinkRule::kRemarkPastEnd;
    out.Links.push_back(BrokenLink(i, std::move(slot), number, value, static_cast<int>(rule),
                                   EntryRuleName(static_cast<int>(rule)), static_cast<ProblemCode>(rule),
                                   remark ? remark_file.view() : entry_file.view(), remark ? remarks : records));
  };
  for (int i = 1; i <= kEntrySlots; ++i) {
    if (db.Slot(i) == 0) continue;
    ++out.InUse;
    if (const IoResult r = ReadEntry(db, i); r != dos::kOk) {
      InUseUnreadable(entries, i, "entry", r, p);
      continue;
    }
    // The links are taken from a copy, because the rules below read further entries through the
    // same db, whose Buffer ReadEntry fills.
    const EntryRecord entry = db.Buffer;
    // A link of 0 means that there is none. The primary link has a single place in the entry and
    // is reported with number 0, while reminders and remarks give their place counted from 1.
    if (const std::int16_t v = GetInt16(entry, kPrimaryLinkOffset); v != 0) {
      IoResult read = dos::kOk;
      const LinkRule rule = PrimaryLinkRule(db, i, v, records, nothing, &read);
      read_failed(v, read);
      if (rule != LinkRule::kHolds) found(i, "primary", 0, v, rule);
    }
    for (int j = 1; j <= kReminderSlots; ++j) {
      const std::int16_t w = GetInt16(entry, ReminderLinkOffset(j));
      if (w == 0) continue;
      IoResult read = dos::kOk;
      const LinkRule rule = ReminderLinkRule(db, i, w, records, nothing, &read);
      read_failed(w, read);
      if (rule != LinkRule::kHolds) found(i, "reminder", j, w, rule);
    }
    for (int k = 1; k <= kRemarkSlots && have_remarks; ++k) {
      const std::int16_t link = GetInt16(entry, RemarkLinkOffset(k));
      if (RemarkLinkBroken(link, remarks)) found(i, "remark", k, link, LinkRule::kRemarkPastEnd);
    }
  }
}

// The year of a two-digit year text, for the calendar order of months: the
// day numbers run from 1960 to 2049.
int FullYear(int yy) { return yy >= 60 ? 1900 + yy : 2000 + yy; }

// A month as its file names give it. Key numbers the months without a gap, so December 99 is 1999
// * 12 + 12 = 24000 and January 00 is 2000 * 12 + 1 = 24001. Year must hold digits, or stoi
// throws; IsNoteFileName accepts nothing else.
struct NoteMonthName {
  int Month = 0;
  std::string Year;  // two digits
  int Key() const { return FullYear(std::stoi(Year)) * 12 + Month; }
};

// The months that have at least one note file on the drive.
std::vector<NoteMonthName> NoteMonthsOn(const std::vector<std::string>& files) {
  std::vector<NoteMonthName> months;
  for (const std::string& f : files) {
    NoteMonthName found;
    if (!IsNoteFileName(f, found.Month, found.Year)) continue;
    // A month can have up to three files, and each of them matches; comparing keys lets it in
    // once.
    if (std::none_of(months.begin(), months.end(), [&](const NoteMonthName& x) { return x.Key() == found.Key(); }))
      months.push_back(found);
  }
  // Sorting by key gives calendar order across the century, which the two-digit text would not:
  // "99" comes before "00" here.
  std::sort(months.begin(), months.end(), [](const auto& a, const auto& b) { return a.Key() < b.Key(); });
  return months;
}

// Examines one month that the directory listing turned up, which is why Found is set without a
// look at the drive. Notes in use are counted from the index even when another file is missing,
// but they are read, and their portion links tested, only when all three files are open.
void InspectNoteMonth(dos::Dos& dos, char drive, const NoteMonthName& month, DatabaseReport& out) {
  const std::string_view name = MonthNameOf(month.Month);
  out.Month = std::string(name) + " " + month.Year;
  out.Name = "Notes " + out.Month;
  out.Kind = "notes";
  out.Found = true;
  const NoteFileNames names = NoteFileNamesOf(drive, name, month.Year);
  NoteMonth m(dos);
  auto& p = out.Problems;
  out.Files.push_back(OpenForReading(dos, m.NoteFile, names.NoteFile.view(), "note file", kNoteRecordSize, p));
  out.Files.push_back(OpenForReading(dos, m.NoteIndexFile, names.NoteIndex.view(), "note index", kNoteIndexSize, p));
  out.Files.push_back(
      OpenForReading(dos, m.PortionFile, names.PortionFile.view(), "portion file", kNotePortionSize, p));
  FileReport& notes = out.Files[0];
  FileReport& index = out.Files[1];
  if (m.NoteIndexFile.IsOpen()) {
    const IoResult loaded = LoadNoteIndex(m);
    if (loaded != dos::kOk && index.Records > 0) ReadFailed(index, loaded, p);
  }
  // Without all three files mode N treats nothing of the month.
  const bool complete = m.NoteFile.IsOpen() && m.NoteIndexFile.IsOpen() && m.PortionFile.IsOpen();
  for (int n = 1; n <= kNoteCount; ++n) {
    if (NoteIndexEntry(m, n) == 0) continue;
    ++out.InUse;
    if (!complete) continue;
    if (const IoResult r = ReadNote(m, n); r != dos::kOk) {
      InUseUnreadable(notes, n, "note", r, p);
      continue;
    }
    // Copied before the links are followed, as portions are looked up through the same m.
    const NoteRecord note = m.Note;
    for (int k = 1; k <= kPortionLinkCount; ++k) {
      const std::int16_t v = GetInt16(note, PortionLinkOffset(k));
      IoResult read = dos::kOk;
      if (v == 0 || !PortionLinkBroken(m, v, &read)) continue;
      // Portions count from 1, so in a file of 10 the link 10 is still inside, unlike entry links,
      // where the record must be below the count. Only a link inside the file can put the blame on
      // the file.
      if (v >= 1 && v <= out.Files[2].Records) ReadFailed(out.Files[2], read, p);
      out.Links.push_back(BrokenLink(n, "portion", k, v, 1, kPortionRuleName, ProblemCode::kNoPortion,
                                     names.PortionFile.view(), out.Files[2].Records));
    }
  }
}

// Makes two independent comparisons from one pass over the client records: the stored index
// against one computed from the records, and the order of the records against a sort by client
// key. Record 0 is left out of both.
void InspectClients(dos::Dos& dos, char drive, DatabaseReport& out) {
  out.Name = "Clients";
  out.Kind = "clients";
  const ClientFileNames n = ClientFileNamesOf(drive);
  const FileName temp = NameOnDrive(drive, kTempClientFileName);
  out.Found = AnyPresent(dos, {n.ClientFile.view(), n.ClientIndex.view()});
  if (!out.Found) return;
  ClientFiles f(dos);
  auto& p = out.Problems;
  out.Files.push_back(OpenForReading(dos, f.File, n.ClientFile.view(), "client file", kClientRecordSize, p));
  out.Files.push_back(OpenForReading(dos, f.Index, n.ClientIndex.view(), "client index", kClientIndexSize, p));
  FileReport& clients = out.Files[0];
  FileReport& index = out.Files[1];
  ClientOrder order;
  // Noted even if the client file later turns out to be unusable, since the returns below still
  // hand over order.
  order.TemporaryFilePresent = AnyPresent(dos, {temp.view()});

  bool have_index = false;
  if (f.Index.IsOpen() && index.Records > 0) {
    const IoResult r = f.Index.Read(f.Memory.Bytes);
    if (r != dos::kOk) ReadFailed(index, r, p);
    have_index = r == dos::kOk;
  }
  if (!f.File.IsOpen()) {
    out.Clients = order;
    return;
  }
  const std::int64_t records = clients.Records;
  // The order can be tested only while the records fit the sort table. In a larger file no key is
  // inserted and InOrder keeps its initial value; the index is compared all the same.
  order.Sorted = records <= kSortSlots;
  const WorkTablesHandle tables = ReserveWorkTables();
  ClientIndex computed;
  for (std::int32_t r = 1; r < records; ++r) {
    IoResult e = f.File.Seek(r);
    if (e == dos::kOk) e = f.File.Read(f.Record);
    // One unreadable record ends the examination, because an index or order worked out from part
    // of the records would show differences that are not there.
    if (e != dos::kOk) {
      ReadFailed(clients, e, p);
      out.Clients = order;
      return;
    }
    ++out.InUse;
    const std::int16_t entry = IndexEntryOf(f.Record);
    computed.SetEntry(r, entry);
    const FixedText<30> name = ClientNameOf(f.Record);
    // Only the plain letters a to z count, and a name counts once however many it has.
    if (std::any_of(name.view().begin(), name.view().end(), [](char c) { return c >= 'a' && c <= 'z'; }))
      ++order.MixedCaseNames;
    if (order.Sorted) InsertKey(*tables, ClientKey(entry, name), r);
  }
  if (have_index) {
    // All index entries are compared, also those beyond the last record. There the computed index
    // keeps its initial value, so leftovers from a longer file count as stale.
    for (int k = 1; k <= kClientIndexEntries; ++k) order.StaleIndexEntries += f.Memory.Entry(k) != computed.Entry(k);
    if (order.StaleIndexEntries > 0) {
      ProblemFacts facts = What("", Counted(order.StaleIndexEntries, "entry", "entries"));
      facts.count = out.InUse;
      p.push_back(Found(ProblemCode::kClientIndex, index.Name, 0, facts));
    }
  }
  if (order.Sorted) {
    // In a sorted file record j stands at place j. Take four records, the first of them record 0,
    // whose sorted order is 2, 1, 3: the slots hold 3, 2, 4 where 2, 3, 4 is expected, so
    // Misplaced becomes 2 and FirstMisplaced 1.
    for (std::int32_t j = 1; j < records; ++j) {
      // A slot holds the record number plus 1.
      if (tables->SortOrder[static_cast<std::size_t>(j - 1)] == j + 1) continue;
      // 0 can stand for none yet, because the places compared start at 1.
      if (order.FirstMisplaced == 0) order.FirstMisplaced = j;
      ++order.Misplaced;
    }
    order.InOrder = order.Misplaced == 0;
    if (!order.InOrder) {
      ProblemFacts facts = What("", std::to_string(order.Misplaced) + " of them, the first is record " +
                                        std::to_string(order.FirstMisplaced));
      facts.count = out.InUse;
      p.push_back(Found(ProblemCode::kClientOrder, clients.Name, order.FirstMisplaced, facts));
    }
  }
  out.Clients = order;
}

// A lock file that exists is a problem in itself, whoever holds it. Its owner only completes the
// sentence, and if the file cannot be opened the error takes the owner's place.
void InspectLock(dos::Dos& dos, char lock_drive, LockReport& out, std::vector<Problem>& problems) {
  out.Name = LockFileNameOf(lock_drive, kJobLock).str();
  const dos::Dos::Resolved where = dos.Resolve(out.Name);
  out.Present = where.error == dos::kOk && where.exists;
  if (!out.Present) return;
  int handle = -1;
  out.Error = dos.OpenExisting(out.Name, false, handle);
  if (out.Error == dos::kOk) {
    out.Owner = PcText(LockOwnerOf(dos, handle).view());
    dos.Close(handle);
  }
  problems.push_back(Found(ProblemCode::kLockPresent, out.Name, 0,
                           What("", out.Error != dos::kOk ? "its owner cannot be read (" + Text(out.Error) + ")"
                                                          : "held by \"" + out.Owner + "\"")));
}

// A file a job opens for writing, and what becomes of the job without it.
struct Need {
  // A view into a name the caller holds, which must live until CheckNeeds returns; why is a copy
  // of its own.
  std::string_view name;
  std::string why;
};

// A job-needs-file problem of file, with the whole sentence.
Problem NeedsFile(std::string file, std::string sentence) {
  ProblemFacts facts;
  facts.reason = std::move(sentence);
  return Found(ProblemCode::kJobNeedsFile, std::move(file), 0, std::move(facts));
}

// Reports, as job-needs-file in problems, each needed file that is missing
// (unless reported as missing already) or that this user cannot write. It
// asks the system about access only; nothing is opened.
void CheckNeeds(dos::Dos& dos, std::initializer_list<Need> needs, bool missing_reported,
                std::vector<Problem>& problems) {
  for (const Need& n : needs) {
    const dos::Dos::Resolved where = dos.Resolve(n.name);
    const bool present = where.error == dos::kOk && where.exists;
    // Callers pass db.Found where a missing file still matters: if the database was not found, its
    // files were not opened and nothing has been said about them yet.
    if (!present && missing_reported) continue;
    // A file that is there is asked about write access, a name that does not resolve keeps its own
    // error, and the rest count as not found.
    const IoResult writable = present                   ? dos.CheckWritable(where.path)
                              : where.error != dos::kOk ? where.error
                                                        : dos::kFileNotFound;
    if (writable == dos::kOk) continue;
    const std::string state =
        present ? "cannot be written by this user (" + dos::ErrorText(writable) + ")" : "is missing";
    problems.push_back(NeedsFile(std::string(n.name), std::string(n.name) + " " + state + ": " + n.why));
  }
}

// What each job needs in order to run, checked for this user: the files it
// opens for reading and writing, and for mode C and the lock the directory
// it creates files in. A settings file that can only be read is no obstacle.
void CheckJobNeeds(dos::Dos& dos, Inspection& in) {
  const ClientFileNames n = ClientFileNamesOf(in.Settings.DataDrive);
  // The branches go by the Kind and Name texts set by the Inspect functions above, so a text
  // changed there must be changed here too.
  for (DatabaseReport& db : in.Databases) {
    if (db.Kind == "entries") {
      const EntryDatabaseNames e = EntryDatabaseNamesOf(
          in.Settings.DataDrive, db.Name == "Log" ? EntryDatabaseKind::kLog : EntryDatabaseKind::kSchedule);
      const std::string_view entries = e.EntryFile.view();
      // Without any file of the database only the stop is worth telling.
      CheckNeeds(dos, {{entries, "korvex S stops with Runtime error 103 at its header update"}}, db.Found, db.Problems);
      CheckNeeds(dos,
                 {{e.EntryIndex.view(), "korvex S checks no entry of the " + db.Name + " database"},
                  {e.RemarkFile.view(), "korvex S checks no remark link of the " + db.Name + " database"}},
                 true, db.Problems);
    } else if (db.Kind == "notes") {
      const std::string why = "korvex N of " + db.Month + " ends without a change: its three files must all open";
      for (const FileReport& f : db.Files) CheckNeeds(dos, {{f.Name, why}}, true, db.Problems);
    } else if (db.Kind == "clients") {
      CheckNeeds(dos, {{n.ClientFile.view(), "korvex C changes nothing"}}, db.Found, db.Problems);
      // A missing index is made anew; one that is there is written over.
      CheckNeeds(dos, {{n.ClientIndex.view(), "korvex C stops with a run-time error when it writes the index anew"}},
                 true, db.Problems);
      const std::string dir = dos.DriveDirectory(in.Settings.DataDrive);
      // The directory matters only if some client file was found.
      if (const IoResult r = dos.CheckWritable(dir); db.Found && r != dos::kOk)
        db.Problems.push_back(NeedsFile(std::string(1, in.Settings.DataDrive) + ":",
                                        "the directory of drive " + std::string(1, in.Settings.DataDrive) +
                                            " cannot be written by this user (" + dos::ErrorText(r) +
                                            "): korvex C stops with a run-time error when it creates CLNT.$$$ there"));
    }
  }
  // The lock directory is asked about only when the settings say multi-user. An empty directory
  // name is turned into an invalid-drive error, and the problem goes to the whole inspection, as
  // no single database owns the lock.
  if (!in.Settings.MultiUser) return;
  const std::string lock_dir = dos.DriveDirectory(in.Settings.LockDrive);
  if (const IoResult r = lock_dir.empty() ? dos::kInvalidDrive : dos.CheckWritable(lock_dir); r != dos::kOk)
    in.Problems.push_back(NeedsFile(std::string(1, in.Settings.LockDrive) + ":",
                                    "the directory of lock drive " + std::string(1, in.Settings.LockDrive) +
                                        " cannot be written by this user (" + dos::ErrorText(r) +
                                        "): no job can take the lock TX there"));
}

}  // namespace

// Accepts three letters of a month, two digits and one of the three suffixes, in any case; the
// length of 12 is tested first so that the digits can be indexed. The first month's letters
// followed by 95 and a suffix give month 1 and year "95". month and year are written only on a
// match.
bool IsNoteFileName(std::string_view name, int& month, std::string& year) {
  const std::string u = UpperText(name);
  if (u.size() != 12 || u[3] < '0' || u[3] > '9' || u[4] < '0' || u[4] > '9') return false;
  const std::string_view suffix = std::string_view(u).substr(5);
  if (suffix != kNoteFileSuffix && suffix != kNoteIndexSuffix && suffix != kPortionFileSuffix) return false;
  for (int m = 1; m <= 12; ++m) {
    if (std::string_view(u).substr(0, 3) != MonthNameOf(m)) continue;
    month = m;
    year = u.substr(3, 2);
    return true;
  }
  return false;
}

std::string_view EntryRuleName(int rule) {
  switch (static_cast<LinkRule>(rule)) {
    case LinkRule::kNoRecord: return "no-record";
    case LinkRule::kPrimaryNotReturned: return "primary-not-returned";
    case LinkRule::kReminderNotReturned: return "reminder-not-returned";
    case LinkRule::kRemarkPastEnd: return "remark-past-end";
    // Without a default label a compiler can warn when a new rule lacks its case. A number that is
    // no LinkRule also ends up as "holds".
    case LinkRule::kHolds: break;
  }
  return "holds";
}

LinkFinding BrokenLink(std::int32_t entry, std::string slot, int number, std::int16_t value, int rule,
                       std::string_view rule_name, ProblemCode code, std::string_view file, long count) {
  // The sentence is made first, because slot is moved away in the return.
  const std::string text = ProblemSentence(code, LinkFacts(code, file, entry, slot, number, value, count));
  return {entry, std::move(slot), number, value, rule, std::string(rule_name), static_cast<int>(code), text};
}

std::size_t Inspection::Broken() const {
  // Every problem weighs the same, a lock file that is present included, and korvex-inspect
  // returns 1 as soon as this sum is not 0.
  std::size_t n = Settings.Problems.size() + Problems.size();
  for (const DatabaseReport& d : Databases) n += d.Broken();
  return n;
}

Inspection Inspect(dos::Dos& dos, std::string directory) {
  Inspection in;
  in.Directory = dos.AbsolutePath(directory);
  InspectSettings(dos, in.Settings);
  // If the settings could not be read, this is the letter the report started with, and the
  // examination goes on with it.
  const char drive = in.Settings.DataDrive;
  for (const bool log : {true, false}) {
    DatabaseReport db;
    InspectEntryDatabase(dos, drive, log, db);
    in.Databases.push_back(std::move(db));
  }
  std::vector<std::string> files;
  // Note months have no fixed list of names, so they are found by listing the drive. A failed
  // listing is reported, and the clients and the lock are still examined.
  if (const IoResult r = dos.ListDrive(drive, files); r != dos::kOk)
    in.Problems.push_back(
        Found(ProblemCode::kUnreadableFile, std::string(1, drive) + ":", 0, What("directory of drive", Text(r))));
  for (const NoteMonthName& month : NoteMonthsOn(files)) {
    DatabaseReport db;
    InspectNoteMonth(dos, drive, month, db);
    // The month is copied out before db is moved into the list.
    in.NoteMonths.push_back(db.Month);
    in.Databases.push_back(std::move(db));
  }
  DatabaseReport clients;
  InspectClients(dos, drive, clients);
  in.Databases.push_back(std::move(clients));
  InspectLock(dos, in.Settings.LockDrive, in.Lock, in.Problems);
  // Without a settings file the drives and the multi-user setting would be mere initial values, so
  // the needs of the jobs are not judged.
  if (in.Settings.File.Present) CheckJobNeeds(dos, in);
  return in;
}

}  // namespace korvex::kit
