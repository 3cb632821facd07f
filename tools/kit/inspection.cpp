#include "kit/inspection.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>

#include "clients/client_files.h"
#include "clients/sort_pass.h"
#include "common/bytes.h"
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

// Opens file for reading only and describes it; a file that is there but
// cannot be opened, or whose size cannot be had, is reported as unreadable.
FileReport OpenForReading(dos::Dos& dos, RecordFile& file, std::string_view name, std::string role,
                          std::size_t record_size, std::vector<Problem>& problems) {
  FileReport f;
  f.Role = std::move(role);
  f.Name = std::string(name);
  f.RecordSize = record_size;
  const dos::Dos::Resolved where = dos.Resolve(name);
  f.Present = where.error == dos::kOk && where.exists;
  if (!f.Present) {
    problems.push_back({"missing-file", f.Name, 0, f.Role + " is missing"});
    return f;
  }
  file.Bind(name);
  f.Error = file.OpenReadOnly(record_size);
  if (f.Error == dos::kOk) f.Error = file.SizeInBytes(f.Bytes);
  if (f.Error != dos::kOk) {
    file.Close();
    problems.push_back({"unreadable-file", f.Name, 0, f.Role + " cannot be read (" + Text(f.Error) + ")"});
    return f;
  }
  f.Records = static_cast<std::int32_t>(f.Bytes / static_cast<std::int64_t>(record_size));
  f.TornBytes = f.Bytes % static_cast<std::int64_t>(record_size);
  if (f.TornBytes != 0)
    problems.push_back({"torn-tail", f.Name, f.Records,
                        "record " + std::to_string(f.Records) + " is torn: " + std::to_string(f.TornBytes) + " of " +
                            std::to_string(record_size) + " bytes"});
  return f;
}

// A read that failed in a file that opened: reported once per file.
void ReadFailed(FileReport& f, dos::IoResult e, std::vector<Problem>& problems) {
  if (f.Error != dos::kOk) return;
  f.Error = e;
  problems.push_back({"unreadable-file", f.Name, 0, f.Role + " cannot be read (" + Text(e) + ")"});
}

// Record n, which its index marks as in use, could not be read: it lies
// past the end of the file, or the file cannot be read.
void InUseUnreadable(FileReport& f, std::int32_t n, std::string_view what, IoResult r, std::vector<Problem>& problems) {
  if (n < f.Records) {
    ReadFailed(f, r, problems);
    return;
  }
  problems.push_back(
      {"in-use-unreadable", f.Name, n,
       std::string(what) + " " + std::to_string(n) + " is marked in use but lies past the end of the file"});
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
    out.Problems.back().Kind = "settings-missing";
    out.Problems.back().Detail = "settings file is missing: korvex runs no job; drive C is inspected";
    return;
  }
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
  for (const char d : {out.DataDrive, out.LockDrive}) {
    if (UpperChar(d) >= 'A' && UpperChar(d) <= 'Z') continue;
    out.Problems.push_back({"settings-drive", out.File.Name, 0,
                            "drive letter byte " + std::to_string(static_cast<std::uint8_t>(d)) + " is not a letter"});
  }
}

void InspectEntryDatabase(dos::Dos& dos, char drive, bool log, DatabaseReport& out) {
  out.Name = log ? "Log" : "Schedule";
  out.Kind = "entries";
  const EntryDatabaseNames n =
      EntryDatabaseNamesOf(drive, log ? EntryDatabaseKind::kLog : EntryDatabaseKind::kSchedule);
  const FileName& entry_file = n.EntryFile;
  const FileName& entry_index = n.EntryIndex;
  const FileName& remark_file = n.RemarkFile;
  const FileName& remark_index = n.RemarkIndex;
  out.Found = AnyPresent(dos, {entry_file.view(), entry_index.view(), remark_file.view(), remark_index.view()});
  if (!out.Found) return;

  EntryDatabase db(dos);
  auto& p = out.Problems;
  out.Files.push_back(OpenForReading(dos, db.EntryFile, entry_file.view(), "entry file", kEntryRecordSize, p));
  out.Files.push_back(OpenForReading(dos, db.EntryIndexFile, entry_index.view(), "entry index", kEntryIndexSize, p));
  out.Files.push_back(OpenForReading(dos, db.RemarkFile, remark_file.view(), "remark file", kRemarkRecordSize, p));
  out.Files.push_back(
      OpenForReading(dos, db.RemarkIndexFile, remark_index.view(), "remark index", kRemarkIndexSize, p));
  FileReport& entries = out.Files[0];
  FileReport& index = out.Files[1];

  // A short index is reported as torn; the repair then visits no entry.
  const IoResult loaded = LoadEntryIndexes(db);
  if (loaded != dos::kOk && db.EntryIndexFile.IsOpen() && index.Records > 0) ReadFailed(index, loaded, p);
  if (ReadEntry(db, 0) == dos::kOk) {
    FixedText<12> mark;
    mark.ReadFrom(db.Buffer, kIndexMarkOffset);
    out.IndexMark = mark.str();
  }
  if (!db.EntryFile.IsOpen()) {
    for (int i = 1; i <= kEntrySlots; ++i) out.InUse += db.Slot(i) != 0;
    return;
  }

  const std::int32_t records = entries.Records, remarks = out.Files[2].Records;
  const bool have_remarks = db.RemarkFile.IsOpen();
  const auto nothing = [] {};
  // A linked record inside the file that cannot be read breaks the link, as
  // for the repair, and tells of a file that cannot be read.
  const auto read_failed = [&](std::int16_t v, IoResult r) {
    if (r != dos::kOk && LinkedRecord(v) < records) ReadFailed(entries, r, p);
  };
  const auto found = [&](std::int32_t i, std::string slot, int number, std::int16_t value, LinkRule rule) {
    out.Links.push_back({i, std::move(slot), number, value, static_cast<int>(rule),
                         std::string(EntryRuleName(static_cast<int>(rule)))});
  };
  for (int i = 1; i <= kEntrySlots; ++i) {
    if (db.Slot(i) == 0) continue;
    ++out.InUse;
    if (const IoResult r = ReadEntry(db, i); r != dos::kOk) {
      InUseUnreadable(entries, i, "entry", r, p);
      continue;
    }
    const EntryRecord entry = db.Buffer;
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
    if (std::none_of(months.begin(), months.end(), [&](const NoteMonthName& x) { return x.Key() == found.Key(); }))
      months.push_back(found);
  }
  std::sort(months.begin(), months.end(), [](const auto& a, const auto& b) { return a.Key() < b.Key(); });
  return months;
}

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
    const NoteRecord note = m.Note;
    for (int k = 1; k <= kPortionLinkCount; ++k) {
      const std::int16_t v = GetInt16(note, PortionLinkOffset(k));
      IoResult read = dos::kOk;
      if (v == 0 || !PortionLinkBroken(m, v, &read)) continue;
      if (v >= 1 && v <= out.Files[2].Records) ReadFailed(out.Files[2], read, p);
      out.Links.push_back({n, "portion", k, v, 1, std::string(kPortionRuleName)});
    }
  }
}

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
  const std::int32_t records = clients.Records;
  order.Sorted = records <= kSortSlots;
  auto tables = std::make_unique<WorkTables>();
  tables->SortKeys.fill(SortKey());
  tables->SortOrder.fill(0);
  ClientIndex computed;
  for (std::int32_t r = 1; r < records; ++r) {
    IoResult e = f.File.Seek(r);
    if (e == dos::kOk) e = f.File.Read(f.Record);
    if (e != dos::kOk) {
      ReadFailed(clients, e, p);
      out.Clients = order;
      return;
    }
    ++out.InUse;
    const std::int16_t entry = IndexEntryOf(f.Record);
    computed.SetEntry(r, entry);
    const FixedText<30> name = ClientNameOf(f.Record);
    if (std::any_of(name.view().begin(), name.view().end(), [](char c) { return c >= 'a' && c <= 'z'; }))
      ++order.MixedCaseNames;
    if (order.Sorted) InsertKey(*tables, ClientKey(entry, name), r);
  }
  if (have_index) {
    for (int k = 1; k <= kClientIndexEntries; ++k) order.StaleIndexEntries += f.Memory.Entry(k) != computed.Entry(k);
    if (order.StaleIndexEntries > 0)
      p.push_back({"client-index", index.Name, 0,
                   std::to_string(order.StaleIndexEntries) + " index entries differ from the ones the records give"});
  }
  if (order.Sorted) {
    for (std::int32_t j = 1; j < records; ++j) {
      // A slot holds the record number plus 1.
      if (tables->SortOrder[static_cast<std::size_t>(j - 1)] == j + 1) continue;
      if (order.FirstMisplaced == 0) order.FirstMisplaced = j;
      ++order.Misplaced;
    }
    order.InOrder = order.Misplaced == 0;
    if (!order.InOrder)
      p.push_back({"client-order", clients.Name, order.FirstMisplaced,
                   std::to_string(order.Misplaced) + " clients are not where mode C puts them, the first is record " +
                       std::to_string(order.FirstMisplaced)});
  }
  out.Clients = order;
}

void InspectLock(dos::Dos& dos, char lock_drive, LockReport& out, std::vector<Problem>& problems) {
  out.Name = LockFileNameOf(lock_drive, kJobLock).str();
  const dos::Dos::Resolved where = dos.Resolve(out.Name);
  out.Present = where.error == dos::kOk && where.exists;
  if (!out.Present) return;
  int handle = -1;
  out.Error = dos.OpenExisting(out.Name, false, handle);
  if (out.Error == dos::kOk) {
    out.Owner = LockOwnerOf(dos, handle).str();
    dos.Close(handle);
  }
  problems.push_back({"lock-present", out.Name, 0,
                      out.Error != dos::kOk ? "lock file is there, its owner cannot be read (" + Text(out.Error) + ")"
                                            : "lock file is there, held by \"" + out.Owner + "\""});
}

}  // namespace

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
    case LinkRule::kHolds: break;
  }
  return "holds";
}

std::size_t Inspection::Broken() const {
  std::size_t n = Settings.Problems.size() + Problems.size();
  for (const DatabaseReport& d : Databases) n += d.Broken();
  return n;
}

Inspection Inspect(dos::Dos& dos, std::string directory) {
  Inspection in;
  in.Directory = std::move(directory);
  InspectSettings(dos, in.Settings);
  const char drive = in.Settings.DataDrive;
  for (const bool log : {true, false}) {
    DatabaseReport db;
    InspectEntryDatabase(dos, drive, log, db);
    in.Databases.push_back(std::move(db));
  }
  std::vector<std::string> files;
  if (const IoResult r = dos.ListDrive(drive, files); r != dos::kOk)
    in.Problems.push_back({"unreadable-file", std::string(1, drive) + ":", 0,
                           "the directory of drive " + std::string(1, drive) + " cannot be listed (" + Text(r) + ")"});
  for (const NoteMonthName& month : NoteMonthsOn(files)) {
    DatabaseReport db;
    InspectNoteMonth(dos, drive, month, db);
    in.NoteMonths.push_back(db.Month);
    in.Databases.push_back(std::move(db));
  }
  DatabaseReport clients;
  InspectClients(dos, drive, clients);
  in.Databases.push_back(std::move(clients));
  InspectLock(dos, in.Settings.LockDrive, in.Lock, in.Problems);
  return in;
}

}  // namespace korvex::kit
