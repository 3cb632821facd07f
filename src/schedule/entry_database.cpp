/*
 * Binds, opens, loads and closes the four files behind one EntryDatabase, and moves single entry
 * records between disk and its one shared Buffer. Opening ends by loading the indexes, whose slots
 * tell callers which entries to read. EntryFileWritten links WriteEntry to the destructor, which
 * flushes only after a write.
 */
#include "schedule/entry_database.h"

namespace korvex {

EntryDatabase::~EntryDatabase() {
  if (EntryFileWritten) EntryFile.Flush();
  CloseEntryDatabase(*this);
}

EntryDatabaseNames EntryDatabaseNamesOf(char d, EntryDatabaseKind kind) {
  if (kind == EntryDatabaseKind::kLog)
    return {NameOnDrive(d, ":M--WORK.QDF"), NameOnDrive(d, ":M--WORK.QDI"), NameOnDrive(d, ":WORKMMO.QDF"),
            NameOnDrive(d, ":WORKMMO.QDI")};
  return {NameOnDrive(d, ":M--JOURN.QDF"), NameOnDrive(d, ":M--JOURN.QDI"), NameOnDrive(d, ":APPTMMO.QDF"),
          NameOnDrive(d, ":APPTMMO.QDI")};
}

namespace {

// The member pointer selects read-write or read-only opening, so a check reads the same files in
// the same way as a repair.
void OpenEntryFiles(SessionState& s, EntryDatabase& db, EntryDatabaseKind kind,
                    IoResult (RecordFile::*open)(std::size_t)) {
  // One EntryDatabase serves the log and then the schedule, so the previous files are closed
  // first. The flag is reset without a flush; a caller that wrote must flush before reopening.
  db.EntryFile.Close();
  db.EntryIndexFile.Close();
  db.RemarkFile.Close();
  db.RemarkIndexFile.Close();
  db.EntryFileWritten = false;

  const FileNames& n = s.shell.Names;
  const bool log = kind == EntryDatabaseKind::kLog;
  s.schedule.LogMode = log;
  db.EntryFile.Bind(log ? n.LogEntryFile : n.ScheduleEntryFile);
  db.EntryIndexFile.Bind(log ? n.LogEntryIndex : n.ScheduleEntryIndex);
  db.RemarkFile.Bind(log ? n.LogRemarkFile : n.ScheduleRemarkFile);
  db.RemarkIndexFile.Bind(log ? n.LogRemarkIndex : n.ScheduleRemarkIndex);
  db.EntryFile.Describe(kEntryFileLayout);

  (db.EntryFile.*open)(kEntryRecordSize);
  (db.EntryIndexFile.*open)(kEntryIndexSize);
  (db.RemarkFile.*open)(kRemarkRecordSize);
  (db.RemarkIndexFile.*open)(kRemarkIndexSize);

  LoadEntryIndexes(db);
}

}  // namespace

void OpenEntryDatabase(SessionState& s, EntryDatabase& db, EntryDatabaseKind kind) {
  OpenEntryFiles(s, db, kind, &RecordFile::Open);
}

void OpenEntryDatabaseToCheck(SessionState& s, EntryDatabase& db, EntryDatabaseKind kind) {
  OpenEntryFiles(s, db, kind, &RecordFile::OpenReadOnly);
}

IoResult LoadEntryIndexes(EntryDatabase& db) {
  // A failed read may have left part of the file in the buffer; it must not
  // count.
  db.EntryIndex.fill(0);
  // The whole index is a single record: 8180 slots of 2 bytes make 16360, so one read at record 0
  // fills it.
  IoResult r = db.EntryIndexFile.Seek(0);
  if (r == dos::kOk) r = db.EntryIndexFile.Read(db.EntryIndex);
  if (r != dos::kOk) db.EntryIndex.fill(0);
  // Not interpreted: loaded because the suite's programs do, kept as read.
  if (db.RemarkIndexFile.Seek(0) == dos::kOk) db.RemarkIndexFile.Read(db.RemarkIndex);
  return r;
}

// Record 0 is the header, so index slot n and entry record n coincide. A successful read replaces
// whatever entry Buffer held.
IoResult ReadEntry(EntryDatabase& db, std::int32_t n) {
  if (const IoResult r = db.EntryFile.Seek(n); r != dos::kOk) return r;
  return db.EntryFile.Read(db.Buffer);
}

IoResult WriteEntry(EntryDatabase& db, std::int32_t n) {
  if (const IoResult r = db.EntryFile.Seek(n); r != dos::kOk) return r;
  // Set before the write, so that even a failed one leads to a flush.
  db.EntryFileWritten = true;
  return db.EntryFile.Write(db.Buffer);
}

void CloseEntryDatabase(EntryDatabase& db) {
  db.EntryIndexFile.Close();
  db.RemarkFile.Close();
  db.RemarkIndexFile.Close();
  db.EntryFile.Close();
}

}  // namespace korvex
