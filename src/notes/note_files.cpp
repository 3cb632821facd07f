/*
 * Reaches a month's three files by record number, with each read landing in the matching buffer of
 * the NoteMonth passed in. The names are built first, then the set is opened, and after that the
 * index, notes and portions can be read. There is one buffer per record kind, so the next read of
 * that kind replaces its content, and WriteNote stores whatever Note holds at that moment.
 */
#include "notes/note_files.h"

#include "common/bytes.h"

namespace korvex {

namespace {

FileName NameOfMonth(char drive, std::string_view month_name, std::string_view year_text, std::string_view suffix) {
  FileName name = NameOnDrive(drive, ":");
  name.Append(month_name).Append(year_text).Append(suffix);
  return name;
}

IoResult ReadRecord(RecordFile& file, std::int32_t n, std::span<std::uint8_t> record) {
  const IoResult r = file.Seek(n);
  return r != dos::kOk ? r : file.Read(record);
}

}  // namespace

NoteFileNames NoteFileNamesOf(char drive, std::string_view month_name, std::string_view year_text) {
  return {NameOfMonth(drive, month_name, year_text, kNoteFileSuffix),
          NameOfMonth(drive, month_name, year_text, kNoteIndexSuffix),
          NameOfMonth(drive, month_name, year_text, kPortionFileSuffix)};
}

namespace {

bool OpenMonthFiles(NoteMonth& m, const NoteFileNames& names, IoResult (RecordFile::*open)(std::size_t)) {
  m.NoteFile.Bind(names.NoteFile.view());
  m.NoteIndexFile.Bind(names.NoteIndex.view());
  m.PortionFile.Bind(names.PortionFile.view());
  m.NoteFile.Describe(kNoteFileLayout);
  // Stops at the first open that fails, so on false the files before it are open and those after
  // it were not tried.
  return (m.NoteFile.*open)(kNoteRecordSize) == dos::kOk && (m.NoteIndexFile.*open)(kNoteIndexSize) == dos::kOk &&
         (m.PortionFile.*open)(kNotePortionSize) == dos::kOk;
}

}  // namespace

bool OpenNoteMonth(NoteMonth& m, const NoteFileNames& names) { return OpenMonthFiles(m, names, &RecordFile::Open); }

bool OpenNoteMonthToCheck(NoteMonth& m, const NoteFileNames& names) {
  return OpenMonthFiles(m, names, &RecordFile::OpenReadOnly);
}

IoResult LoadNoteIndex(NoteMonth& m) {
  m.NoteIndex.fill(0);
  // A short read leaves the bytes it found at the start of the buffer.
  return ReadRecord(m.NoteIndexFile, 0, m.NoteIndex);
}

// k must be 1 to 8180: entry 8180 starts at byte 16358, the last two of the 16360.
std::int16_t NoteIndexEntry(const NoteMonth& m, int k) { return GetInt16(m.NoteIndex, NoteIndexEntryOffset(k)); }

IoResult ReadNote(NoteMonth& m, std::int32_t n) { return ReadRecord(m.NoteFile, n, m.Note); }

IoResult WriteNote(NoteMonth& m, std::int32_t n) {
  const IoResult r = m.NoteFile.Seek(n);
  if (r != dos::kOk) return r;
  // Set before the write, because even a failed write may have altered the file; a refused seek
  // leaves it as it was.
  m.NoteFileWritten = true;
  return m.NoteFile.Write(m.Note);
}

IoResult ReadPortion(NoteMonth& m, std::int32_t r) { return ReadRecord(m.PortionFile, r, m.Portion); }

// A negative link names no record; the seek refuses it.
bool PortionLinkBroken(NoteMonth& m, std::int16_t v, IoResult* read) {
  // Link 5 names record 4. An empty slot's 0 would give record -1, so it must be skipped before
  // the call.
  const IoResult r = ReadPortion(m, std::int32_t{v} - 1);
  if (read != nullptr) *read = r;
  return r != dos::kOk;
}

IoResult CloseNoteMonth(NoteMonth& m) {
  IoResult first = dos::kOk;
  for (RecordFile* f : {&m.NoteFile, &m.NoteIndexFile, &m.PortionFile}) {
    // Each file is closed even when an earlier close failed.
    const IoResult r = f->Close();
    if (first == dos::kOk) first = r;
  }
  return first;
}

}  // namespace korvex
