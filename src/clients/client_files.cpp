#include "clients/client_files.h"

#include <charconv>

#include "ui/keys.h"

namespace korvex {

ClientFileNames ClientFileNamesOf(char d) { return {NameOnDrive(d, ":M--PRJCT.QDF"), NameOnDrive(d, ":M--PRJCT.QDI")}; }

void CloseQuietly(SessionState& s, RecordFile& file) {
  s.settings.LastIOResult = static_cast<std::int16_t>(file.Close());
}

bool OpenClientIndex(SessionState& s, ClientFiles& f) {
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

std::int32_t RecordsOf(RecordFile& file, SourcePlace where) {
  std::int32_t records = 0;
  Check(file.Size(records), where);
  return records;
}

bool EscPressed(SessionState& s) {
  if (!s.con.KeyWaiting()) return false;
  const std::uint8_t code = s.con.ReadKeyCode();
  if (code == 0) s.con.ReadKeyCode();  // the scan code belongs to the same key
  return code == kKeyEsc;
}

void AppendNumber(FixedText<80>& text, long n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  text.Append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

}  // namespace korvex
