#include "clients/client_files.h"

#include <charconv>

#include "dos/crc32.h"
#include "ui/keys.h"

namespace korvex {

ClientFileNames ClientFileNamesOf(char d) { return {NameOnDrive(d, ":M--PRJCT.QDF"), NameOnDrive(d, ":M--PRJCT.QDI")}; }

void CloseQuietly(SessionState& s, RecordFile& file) {
  s.settings.LastIOResult = static_cast<std::int16_t>(file.Close());
}

bool OpenClientIndex(SessionState& s, ClientFiles& f) {
  // When the open then fails, LastIOResult still holds the result of this close; the caller learns
  // of the failure only from the return value.
  CloseQuietly(s, f.Index);
  return f.Index.Open(kClientIndexSize) == dos::kOk;
}

bool LoadClientIndex(SessionState& s, ClientFiles& f) {
  if (!OpenClientIndex(s, f)) return false;
  // Read aside first: a failed read must not leave half an index in memory.
  ClientIndex read;
  const IoResult result = f.Index.Read(read.Bytes);
  s.settings.LastIOResult = static_cast<std::int16_t>(result);
  if (result != dos::kOk) return false;
  f.Memory = read;
  return true;
}

std::int64_t RecordsOf(RecordFile& file, SourcePlace where) {
  std::int64_t records = 0;
  Check(file.Size(records), where);
  return records;
}

bool EscPressed(SessionState& s) {
  if (!s.con.KeyWaiting()) return false;
  const std::uint8_t code = s.con.ReadKeyCode();
  if (code == 0) s.con.ReadKeyCode();  // the scan code belongs to the same key
  // With --yes no typed key counts: it is read only to be discarded.
  return code == kKeyEsc && !s.input.AnswerYes;
}

namespace {

// The file's size and its whole records, as the run has left it; 0 for a
// file that cannot be opened.
void AddFile(SessionState& s, std::string_view name, std::size_t record_size, dos::Crc32& crc,
             std::span<std::uint8_t> buffer) {
  RecordFile file(s.dos);
  file.Bind(name);
  std::int64_t bytes = 0;
  if (file.OpenReadOnly(record_size) != dos::kOk || file.SizeInBytes(bytes) != dos::kOk) bytes = -1;
  crc.Add(std::span(reinterpret_cast<const std::uint8_t*>(&bytes), sizeof bytes));
  for (std::int64_t r = 0; bytes > 0 && r < bytes / static_cast<std::int64_t>(record_size); ++r) {
    if (file.Read(buffer) != dos::kOk) break;
    crc.Add(buffer.first(record_size));
  }
  file.Close();
}

}  // namespace

std::uint32_t ClientFilesChecksum(SessionState& s) {
  dos::Crc32 crc;
  ClientFiles f(s.dos);
  AddFile(s, s.shell.Names.ClientFile.view(), kClientRecordSize, crc, f.Record);
  AddFile(s, s.shell.Names.ClientIndex.view(), kClientIndexSize, crc, f.Memory.Bytes);
  return crc.Value();
}

void AppendNumber(FixedText<80>& text, long n) {
  // A 64-bit number needs at most 20 characters with its sign, so the conversion cannot run out of
  // room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  text.Append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

}  // namespace korvex
