#include "shell/change_report.h"

#include <cstdio>
#include <set>
#include <span>
#include <string_view>
#include <utility>

#include "common/bytes.h"
#include "console/cp437.h"

namespace korvex {

namespace {

using dos::FieldKind;
using dos::FileChanges;
using What = FileChanges::What;

// A JSON text of bytes in the PC character set.
std::string JsonText(std::span<const std::uint8_t> bytes) {
  std::string out = "\"";
  for (const std::uint8_t b : bytes) {
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else {
      const char32_t c = console::Cp437ToUnicode(b);
      if (c < 0x20 || c == 0x7F) {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(c));
        out += esc;
      } else {
        console::AppendUtf8(out, c);
      }
    }
  }
  return out + "\"";
}
std::string JsonText(std::string_view text) {
  return JsonText(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (const std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out + "\"";
}

// The value of a field's bytes as its kind reads them.
std::string Value(FieldKind kind, std::span<const std::uint8_t> bytes) {
  if (kind == FieldKind::kInt16 && bytes.size() == 2) return std::to_string(GetInt16(bytes, 0));
  if (kind == FieldKind::kByte && bytes.size() == 1) return std::to_string(bytes[0]);
  if (kind == FieldKind::kText && !bytes.empty()) {
    const std::size_t n = std::min<std::size_t>(bytes[0], bytes.size() - 1);
    return JsonText(bytes.subspan(1, n));
  }
  return Hex(bytes);
}

// The named fields of a whole record, as an object.
std::string RecordValue(const dos::RecordLayout* layout, std::span<const std::uint8_t> bytes,
                        const std::string& indent) {
  if (layout == nullptr || layout->fields.empty()) return Hex(bytes);
  std::string out = "{";
  bool first = true;
  for (const dos::FieldSpec& f : layout->fields) {
    for (int e = 1; e <= f.count; ++e) {
      const std::size_t at = f.offset + static_cast<std::size_t>(e - 1) * f.width;
      if (at + f.width > bytes.size()) break;
      std::string name(f.name);
      if (f.count > 1) name.append("[").append(std::to_string(e)).append("]");
      out += first ? "\n" : ",\n";
      out += indent + "  " + JsonText(name) + ": " + Value(f.kind, bytes.subspan(at, f.width));
      first = false;
    }
  }
  return out + "\n" + indent + "}";
}

// Members of one object, one a line.
class Object {
 public:
  explicit Object(std::string indent) : indent_(std::move(indent)) {}
  Object& Add(std::string_view key, const std::string& json) {
    out_ += out_.empty() ? "{\n" : ",\n";
    out_ += indent_ + "  " + JsonText(key) + ": " + json;
    return *this;
  }
  std::string Done() const { return (out_.empty() ? "{" : out_ + "\n" + indent_) + "}"; }

 private:
  std::string indent_;
  std::string out_;
};

std::string Bool(bool b) { return b ? "true" : "false"; }

std::string EndOf(const RunEnd& end) {
  static constexpr const char* kHow[] = {"normal", "runtime_error", "break", "early_end"};
  Object o("  ");
  o.Add("how", JsonText(kHow[static_cast<int>(end.how)]));
  o.Add("exit_code", std::to_string(end.exit_code));
  if (!end.message.empty()) o.Add("message", JsonText(end.message));
  return o.Done();
}

std::string ChangeOf(const FileChanges& c, const FileChanges::Change& ch) {
  const auto& files = c.Files();
  const FileChanges::File& f = files[static_cast<std::size_t>(ch.file)];
  Object o("    ");
  o.Add("file", JsonText(f.name)).Add("path", JsonText(f.path));
  switch (ch.what) {
    case What::kField: {
      const FieldKind kind =
          ch.field >= 0 ? ch.layout->fields[static_cast<std::size_t>(ch.field)].kind : FieldKind::kBytes;
      o.Add("change", "\"field\"").Add("record", std::to_string(ch.record));
      o.Add("field", JsonText(FileChanges::FieldName(ch)));
      o.Add("old", Value(kind, ch.old_bytes)).Add("new", Value(kind, ch.new_bytes));
      break;
    }
    case What::kRecord:
      o.Add("change", "\"record\"").Add("record", std::to_string(ch.record));
      o.Add("field", JsonText(FileChanges::FieldName(ch)));
      o.Add("old", "null").Add("bytes_before", std::to_string(ch.old_bytes.size()));
      o.Add("new", RecordValue(ch.layout, ch.new_bytes, "      "));
      break;
    case What::kCreated: o.Add("change", "\"created\""); break;
    case What::kTruncated: o.Add("change", "\"truncated\""); break;
    case What::kDeleted: o.Add("change", "\"deleted\""); break;
    case What::kRenamed: {
      const FileChanges::File& to = files[static_cast<std::size_t>(ch.to)];
      o.Add("change", "\"renamed\"").Add("to", JsonText(to.name)).Add("to_path", JsonText(to.path));
      o.Add("replaced", Bool(ch.replaced));
      break;
    }
  }
  return o.Done();
}

std::string FileOf(FileChanges& c, int id) {
  const FileChanges::File& f = c.Files()[static_cast<std::size_t>(id)];
  std::set<std::int64_t> records;
  int fields = 0;
  for (const FileChanges::Change& ch : c.Changes()) {
    if (ch.file != id || ch.removed || (ch.what != What::kField && ch.what != What::kRecord)) continue;
    records.insert(ch.record);
    ++fields;
  }
  Object o("    ");
  o.Add("file", JsonText(f.name)).Add("path", JsonText(f.path));
  o.Add("existed", Bool(f.existed)).Add("size_before", f.existed ? std::to_string(f.size_before) : "null");
  const std::optional<std::int64_t> now = c.SizeNow(id);
  o.Add("size_after", now ? std::to_string(*now) : "null");
  o.Add("records_written", std::to_string(f.records_written));
  o.Add("records_changed", std::to_string(records.size())).Add("fields_changed", std::to_string(fields));
  o.Add("created", Bool(f.created)).Add("truncated", Bool(f.truncated)).Add("deleted", Bool(f.deleted));
  return o.Done();
}

std::string List(const std::vector<std::string>& items) {
  if (items.empty()) return "[]";
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "\n    " : ",\n    ") + items[i];
  return out + "\n  ]";
}

}  // namespace

std::string ChangeReport(dos::FileChanges& c, const RunEnd& end) {
  std::vector<std::string> changes, files;
  for (const FileChanges::Change& ch : c.Changes())
    if (!ch.removed) changes.push_back(ChangeOf(c, ch));
  // The files in the order of their first change.
  std::vector<bool> listed(c.Files().size(), false);
  for (const FileChanges::Change& ch : c.Changes()) {
    for (const int id : {ch.file, ch.to}) {
      if (id < 0 || listed[static_cast<std::size_t>(id)]) continue;
      listed[static_cast<std::size_t>(id)] = true;
      files.push_back(FileOf(c, id));
    }
  }
  Object o("");
  o.Add("report", "\"korvex changes\"").Add("version", "1");
  o.Add("program", JsonText("korvex " KORVEX_VERSION));
  const bool known = c.RunKnown();
  o.Add("mode", known && c.Run().mode != ' ' ? JsonText(std::string_view(&c.Run().mode, 1)) : "null");
  o.Add("data_directory", known ? JsonText(c.Run().data_directory) : "null");
  o.Add("dry_run", Bool(c.DryRun()));
  o.Add("changes", List(changes)).Add("files", List(files));
  o.Add("ended", EndOf(end));
  return o.Done() + "\n";
}

}  // namespace korvex
