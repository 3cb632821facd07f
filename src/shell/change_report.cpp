/*
 * Writes one JSON document out of the recorded changes of a run and the way it ended. ChangeReport
 * puts the run's own facts first, then walks the changes twice: once to write each one not marked
 * removed, and once to find the files they name, so that a file gets a single block of totals. The
 * helpers append to one shared JsonWriter, so the order of calls is the order of the output, and a
 * helper that begins an object or array ends it before it returns.
 */
#include "shell/change_report.h"

#include <algorithm>
#include <set>
#include <span>
#include <string_view>

#include "common/bytes.h"
#include "common/json_writer.h"
#include "common/problems.h"

namespace korvex {

namespace {

using changes::FieldKind;
using changes::FileChanges;
using What = FileChanges::What;

// Two lowercase digits for each byte, high half first: the bytes 0x2F 0x05 give "2f05", and no
// bytes give an empty string.
std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The value of a field's bytes as its kind reads them.
void Value(JsonWriter& j, FieldKind kind, std::span<const std::uint8_t> bytes) {
  // A kind is trusted only when the number of bytes fits it. Bytes of another length, such as an
  // empty old value, fall through to hex, so the reads below stay within the span.
  if (kind == FieldKind::kInt16 && bytes.size() == 2) {
    j.Value(static_cast<int>(GetInt16(bytes, 0)));
  } else if (kind == FieldKind::kByte && bytes.size() == 1) {
    j.Value(static_cast<int>(bytes[0]));
  } else if (kind == FieldKind::kText && !bytes.empty()) {
    // The first byte is the length of the text. It is cut to the bytes that follow it: a 5-byte
    // field whose length byte says 200 yields 4 characters.
    const std::size_t n = std::min<std::size_t>(bytes[0], bytes.size() - 1);
    j.Value(PcText(bytes.subspan(1, n)));
  } else {
    j.Value(Hex(bytes));
  }
}

// The named fields of a whole record, as an object.
void RecordValue(JsonWriter& j, const changes::RecordLayout* layout, std::span<const std::uint8_t> bytes) {
  // Without named fields the whole record is one hex string instead of an object, so a reader of
  // the report has to accept both forms.
  if (layout == nullptr || layout->fields.empty()) {
    j.Value(Hex(bytes));
    return;
  }
  j.BeginObject();
  for (const changes::FieldLayout& f : layout->fields) {
    for (int e = 1; e <= f.count; ++e) {
      // Elements count from 1 in the report but lie from 0 in the record: with offset 10 and width
      // 2, element 3 starts at 10 + 2 * 2 = 14.
      const std::size_t at = f.offset + static_cast<std::size_t>(e - 1) * f.width;
      // An element that would run past the end of a short record is left out. The break leaves
      // this field only; the fields after it are still tried.
      if (at + f.width > bytes.size()) break;
      std::string name(f.name);
      if (f.count > 1) name.append("[").append(std::to_string(e)).append("]");
      j.Key(name);
      Value(j, f.kind, bytes.subspan(at, f.width));
    }
  }
  j.EndObject();
}

void EndOf(JsonWriter& j, const RunEnd& end) {
  // Indexed by the value of RunEnd::How, so the words must stay in the order of its enumerators
  // and a new enumerator needs a word here.
  static constexpr const char* kHow[] = {"normal", "runtime_error", "break", "early_end"};
  j.BeginObject();
  j.Key("how").Value(kHow[static_cast<int>(end.how)]);
  j.Key("exit_code").Value(end.exit_code);
  if (!end.message.empty()) j.Key("message").Value(end.message);
  j.EndObject();
}

void WhyOf(JsonWriter& j, const FileChanges::Why& why) {
  j.BeginObject();
  j.Key("code").Value(static_cast<int>(why.code));
  j.Key("problem").Value(ProblemOf(static_cast<ProblemCode>(why.code)).name);
  j.Key("text").Value(why.text);
  if (why.cascade) j.Key("cascade").Value(true);
  j.EndObject();
}

void ChangeOf(JsonWriter& j, const FileChanges& c, const FileChanges::Change& ch) {
  const auto& files = c.Files();
  // The id is used as an index without a test, so a change that reaches this point must carry the
  // id of a known file.
  const FileChanges::File& f = files[static_cast<std::size_t>(ch.file)];
  j.BeginObject();
  j.Key("file").Value(f.name).Key("path").Value(f.path);
  switch (ch.what) {
    case What::kField: {
      // The layout is read only when the change names a field; otherwise both values are shown as
      // plain bytes in hex.
      const FieldKind kind = ch.field != FileChanges::kNoField
                                 ? ch.layout->fields[static_cast<std::size_t>(ch.field)].kind
                                 : FieldKind::kBytes;
      j.Key("change").Value("field").Key("record").Value(ch.record);
      j.Key("field").Value(FileChanges::FieldName(ch));
      Value(j.Key("old"), kind, ch.old_bytes);
      Value(j.Key("new"), kind, ch.new_bytes);
      break;
    }
    case What::kRecord:
      j.Key("change").Value("record").Key("record").Value(ch.record);
      j.Key("field").Value(FileChanges::FieldName(ch));
      // The old contents of a whole record are not spelled out: old is null and only the number of
      // earlier bytes is given.
      j.Key("old").Null().Key("bytes_before").Value(static_cast<std::int64_t>(ch.old_bytes.size()));
      RecordValue(j.Key("new"), ch.layout, ch.new_bytes);
      break;
    case What::kCreated: j.Key("change").Value("created"); break;
    case What::kTruncated: j.Key("change").Value("truncated"); break;
    case What::kDeleted: j.Key("change").Value("deleted"); break;
    case What::kRenamed: {
      const FileChanges::File& to = files[static_cast<std::size_t>(ch.to)];
      j.Key("change").Value("renamed").Key("to").Value(to.name).Key("to_path").Value(to.path);
      j.Key("replaced").Value(ch.replaced);
      break;
    }
  }
  // The first reason goes under "why" and the others into the array "also": three reasons give one
  // "why" and two entries in "also". A change without a reason has neither key.
  if (!ch.why.empty()) {
    WhyOf(j.Key("why"), ch.why.front());
    if (ch.why.size() > 1) {
      j.Key("also").BeginArray();
      for (std::size_t k = 1; k < ch.why.size(); ++k) WhyOf(j, ch.why[k]);
      j.EndArray();
    }
  }
  j.EndObject();
}

void FileOf(JsonWriter& j, FileChanges& c, int id) {
  const FileChanges::File& f = c.Files()[static_cast<std::size_t>(id)];
  // A set, because a record may have several changes: three in record 7 and one in record 9 give
  // records_changed 2 and fields_changed 4. A change of a whole record adds one to both the set
  // and the field count.
  std::set<std::int64_t> records;
  int fields = 0;
  for (const FileChanges::Change& ch : c.Changes()) {
    if (ch.file != id || ch.removed || (ch.what != What::kField && ch.what != What::kRecord)) continue;
    records.insert(ch.record);
    ++fields;
  }
  j.BeginObject();
  j.Key("file").Value(f.name).Key("path").Value(f.path);
  j.Key("existed").Value(f.existed);
  if (f.existed)
    j.Key("size_before").Value(f.size_before);
  else
    j.Key("size_before").Null();
  if (const std::optional<std::int64_t> now = c.SizeNow(id))
    j.Key("size_after").Value(*now);
  else
    j.Key("size_after").Null();
  j.Key("records_written").Value(f.records_written);
  j.Key("records_changed").Value(static_cast<std::int64_t>(records.size()));
  j.Key("fields_changed").Value(fields);
  j.Key("created").Value(f.created).Key("truncated").Value(f.truncated).Key("deleted").Value(f.deleted);
  j.EndObject();
}

}  // namespace

std::string ChangeReport(changes::FileChanges& c, const RunEnd& end) {
  JsonWriter j;
  j.BeginObject();
  j.Key("report").Value("korvex changes").Key("version").Value(2);
  // The two literals are joined at compile time, so KORVEX_VERSION must be defined as a string
  // literal.
  j.Key("program").Value("korvex " KORVEX_VERSION);
  const bool known = c.RunKnown();
  if (known && c.Run().mode != ' ')
    j.Key("mode").Value(std::string_view(&c.Run().mode, 1));
  else
    j.Key("mode").Null();
  if (known)
    j.Key("data_directory").Value(c.Run().data_directory);
  else
    j.Key("data_directory").Null();
  j.Key("dry_run").Value(c.DryRun());
  j.Key("changes").BeginArray();
  for (const FileChanges::Change& ch : c.Changes())
    if (!ch.removed) ChangeOf(j, c, ch);
  j.EndArray();
  // The files in the order of their first change.
  j.Key("files").BeginArray();
  // One mark for each file id, so that a file met in several changes is listed once.
  std::vector<bool> listed(c.Files().size(), false);
  for (const FileChanges::Change& ch : c.Changes()) {
    // A rename names two files and both are listed, the source first. Removed changes are not
    // skipped here, so a file whose changes were all removed still appears, with fields_changed 0.
    for (const int id : {ch.file, ch.to}) {
      if (id == FileChanges::kUnknownFile || listed[static_cast<std::size_t>(id)]) continue;
      listed[static_cast<std::size_t>(id)] = true;
      FileOf(j, c, id);
    }
  }
  j.EndArray();
  j.Key("ended");
  EndOf(j, end);
  j.EndObject();
  return j.str();
}

}  // namespace korvex
