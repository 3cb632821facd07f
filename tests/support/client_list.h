// Client files built byte by byte: records whose every byte is a pattern of
// their own, with a client code and a name, the header before them, and the
// client index of given entries. A whole session over a data folder for the
// client-list job, with a screen that keeps every frame and cued keys.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "clients/client_record.h"
#include "common/bytes.h"
#include "common/run_time_stop.h"
#include "common/session_state.h"
#include "console/console.h"
#include "dos/dos.h"
#include "shell/program.h"
#include "support/cued_keyboard.h"
#include "support/dir_snapshot.h"
#include "support/recording_display.h"
#include "support/repair_models.h"
#include "support/settings_file.h"
#include "support/temp_dir.h"

namespace korvex::test {

inline constexpr std::string_view kClientFile = "M--PRJCT.QDF";
inline constexpr std::string_view kClientIndexFile = "M--PRJCT.QDI";
inline constexpr std::string_view kTempFile = "CLNT.$$$";

// A record of kClientRecordSize bytes, each byte from seed's pattern.
inline Bytes PatternRecord(std::uint32_t seed) {
  Bytes b(kClientRecordSize);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>((i * 31 + seed * 101 + 7) ^ (seed >> 8));
  return b;
}

inline Bytes ClientRecordBytes(std::string_view code, std::string_view name, std::uint32_t seed) {
  Bytes b = PatternRecord(seed);
  b[kClientCodeOffset] = static_cast<std::uint8_t>(code.size());
  for (std::size_t i = 0; i < code.size(); ++i) b[kClientCodeOffset + 1 + i] = static_cast<std::uint8_t>(code[i]);
  b[kClientNameOffset] = static_cast<std::uint8_t>(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) b[kClientNameOffset + 1 + i] = static_cast<std::uint8_t>(name[i]);
  return b;
}

inline std::int16_t EntryOf(const Bytes& record) {
  ClientRecord r;
  std::copy(record.begin(), record.end(), r.begin());
  return IndexEntryOf(r);
}

struct ClientList {
  Bytes header = PatternRecord(0xFFFF);
  std::vector<Bytes> records;  // records 1 onward

  ClientList& Add(std::string_view code, std::string_view name) {
    records.push_back(ClientRecordBytes(code, name, static_cast<std::uint32_t>(records.size() + 1)));
    return *this;
  }
  // The file of the header and the records in the order of positions (from 0).
  Bytes File(const std::vector<std::size_t>& order) const {
    Bytes b = header;
    for (std::size_t k : order) b.insert(b.end(), records[k].begin(), records[k].end());
    return b;
  }
  Bytes File() const { return File(Order()); }
  std::vector<std::size_t> Order() const {
    std::vector<std::size_t> order(records.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    return order;
  }
  // The index of the records in the order of positions; 0 behind them.
  Bytes Index(const std::vector<std::size_t>& order) const {
    Bytes b(kClientIndexSize, 0);
    for (std::size_t j = 0; j < order.size() && j < static_cast<std::size_t>(kClientIndexEntries); ++j)
      SetInt16(b, 2 * j, EntryOf(records[order[j]]));
    return b;
  }
  Bytes Index() const { return Index(Order()); }
};

// Five clients, none of them in name order.
inline ClientList SmallClientList() {
  return ClientList()
      .Add("C001", "Carter")
      .Add("S001", "smith, john")
      .Add("A002", "Adams")
      .Add("X", "1st Bank")
      .Add("B003", "Baker");
}

// Names that tie, that begin one another and that begin with a digit, so
// that every rule of the order takes part.
inline ClientList TiedClientList() {
  return ClientList()
      .Add("C001", "Carter")
      .Add("S001", "smith, john")
      .Add("A002", "Adams")
      .Add("X", "1st Bank")
      .Add("S002", "SMITH, JANE")
      .Add("AB1", "Abbey")
      .Add("B003", "Baker")
      .Add("AB2", "Ab");
}

// The records of a client file, header first; a torn tail is left out.
inline std::vector<Bytes> RecordsOfFile(const Bytes& file) {
  std::vector<Bytes> out;
  for (std::size_t at = 0; at + kClientRecordSize <= file.size(); at += kClientRecordSize)
    out.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                     file.begin() + static_cast<std::ptrdiff_t>(at + kClientRecordSize));
  return out;
}

// Every file of a folder by name.
inline std::map<std::string, Bytes> FilesOf(const TempDir& dir) {
  std::map<std::string, Bytes> files;
  for (const std::string& name : dir.Names()) files[name] = dir.Read(name);
  return files;
}

// The client record that takes the place of an unreadable one.
inline Bytes ReplacedRecordBytes() {
  ClientRecord r{};
  MakeReplacedClientRecord(r);
  return Bytes(r.begin(), r.end());
}

// A session over a data folder with a settings file: the real DOS layer, the
// screen model shown to a display that keeps every frame, and cued keys.
struct ClientSession {
  explicit ClientSession(const std::string& folder, bool every_frame = false) : dos(folder) {
    keys.Watch(con.screen());
    if (every_frame) con.SetFrameInterval(std::chrono::milliseconds(0));
  }

  dos::Dos dos;
  CuedKeyboard keys;
  RecordingDisplay display;
  console::Console con{keys, &display};
  SessionState s{dos, con};

  // Row 25 of every frame shown, each change once.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& f : display.frames) {
      std::string row = f.rows[console::Screen::kRows - 1];
      row.erase(row.find_last_not_of(' ') + 1);
      if (out.empty() || out.back() != row) out.push_back(row);
    }
    return out;
  }
};

// A data folder holding the settings file and a client list.
struct ClientFolder {
  TempDir dir;
  explicit ClientFolder(const ClientList& list) : ClientFolder(list.File()) {}
  explicit ClientFolder(const Bytes& client_file) {
    SettingsFile{}.WriteTo(dir);
    dir.Write(kClientFile, client_file);
  }
  ClientFolder() { SettingsFile{}.WriteTo(dir); }
};

inline constexpr std::string_view kTempIndexFile = "CLNTIDX.$$$";

// Whether the client index now (nullptr when there is none) is in a state
// that a run of mode C ended at any point may leave, beside the index before
// the run (nullptr when there was none) and the client file in the old and
// the new order: missing or as it was, or the record of the index pass (that
// of the file in the old order) or of the rewrite (the new order). Between
// the index pass's write over the old record and the cut behind it, the old
// index's bytes behind its first record are still there. Never empty or
// short when it was not. An empty text when that holds, otherwise what does
// not.
inline std::string ClientIndexProblem(const Bytes* before, const Bytes* now, const Bytes& old_file,
                                      const Bytes& new_file) {
  if (now == nullptr) return before == nullptr ? "" : "the client index is gone";
  if (before != nullptr && *now == *before) return {};
  if (now->empty()) return "the client index is empty";
  if (now->size() < kClientIndexSize) return "the client index is short";
  const Bytes record(now->begin(), now->begin() + static_cast<std::ptrdiff_t>(kClientIndexSize));
  if (record != ClientIndexOf(old_file) && record != ClientIndexOf(new_file))
    return "the client index is none of the old, the rebuilt and the new";
  if (now->size() > kClientIndexSize &&
      (before == nullptr || before->size() != now->size() ||
       !std::equal(now->begin() + static_cast<std::ptrdiff_t>(kClientIndexSize), now->end(),
                   before->begin() + static_cast<std::ptrdiff_t>(kClientIndexSize))))
    return "the client index has bytes behind its record that the old one did not have";
  return {};
}

// Whether dir holds what an interrupted run of mode C may leave (after,
// beside what the directory held before and what an uninterrupted run left):
// every client record under the client file's name, in the old order or the
// new; the index in a state ClientIndexProblem allows; a temporary file left
// behind of whole records of the client file only, and a temporary index of
// a part of the rebuilt one. The next run in dir must then finish the job.
// An empty text when all that holds, otherwise what does not.
inline std::string ClientFilesWhole(const TempDir& dir, const Snapshot& before, const Snapshot& after,
                                    const Snapshot& finished) {
  const std::string file(kClientFile), index(kClientIndexFile), temp(kTempFile);
  const Bytes& old_file = *FileIn(before, file);
  const Bytes& new_file = *FileIn(finished, file);
  const Bytes* now = FileIn(after, file);
  if (now == nullptr) return "the client file is gone";
  if (*now != old_file && *now != new_file) return "the client file is neither in the old order nor the new";
  if (std::string problem = ClientIndexProblem(FileIn(before, index), FileIn(after, index), old_file, new_file);
      !problem.empty())
    return problem;
  if (const Bytes* copy = FileIn(after, temp)) {
    const std::vector<Bytes> records = RecordsOfFile(old_file);
    if (copy->size() % kClientRecordSize != 0) return "the temporary file holds a torn record";
    for (const Bytes& r : RecordsOfFile(*copy))
      if (std::find(records.begin(), records.end(), r) == records.end()) return "the temporary file holds a stranger";
  }
  if (const Bytes* copy = FileIn(after, kTempIndexFile)) {
    const Bytes rebuilt = ClientIndexOf(old_file);
    if (copy->size() > rebuilt.size() || !std::equal(copy->begin(), copy->end(), rebuilt.begin()))
      return "the temporary index holds more than the rebuilt index";
  }
  ClientSession again(dir.path());
  try {
    ProgramEntry(again.s, 'C');
  } catch (const RunTimeStop& stop) {
    return "the next run stopped with " + std::to_string(stop.code);
  }
  if (SnapshotOf(dir) != finished) return "the next run did not finish the job";
  return {};
}

}  // namespace korvex::test
