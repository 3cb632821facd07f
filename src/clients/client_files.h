// The files of the client-list job and what its passes share: the client
// file, the client index and the temporary file with one record buffer and
// the index in memory, created when the job starts and closed at its end.
#pragma once

#include <cstdint>
#include <string_view>

#include "clients/client_record.h"
#include "common/fixed_text.h"
#include "common/record_file.h"
#include "common/run_time_stop.h"
#include "common/session_state.h"

namespace korvex {

// The fields of the client files by name, for the record of changes. The
// fields that KORVEX only carries have no name of their own.
inline constexpr changes::FieldLayout kClientRecordFields[] = {
    {.name = "ClientCode", .offset = kClientCodeOffset, .width = 13, .kind = changes::FieldKind::kText},
    {.name = "ClientName", .offset = kClientNameOffset, .width = 31, .kind = changes::FieldKind::kText},
    {.name = "CommentLines", .offset = kCommentLinesOffset, .width = 79, .count = 6, .kind = changes::FieldKind::kText},
    {.name = "MangledFlag", .offset = kMangledFlagOffset, .width = 1, .kind = changes::FieldKind::kByte},
};
inline constexpr changes::FieldLayout kClientIndexFields[] = {
    {.name = "Entries", .offset = 0, .count = kClientIndexEntries},
};
inline constexpr changes::RecordLayout kClientHeaderLayout{"ClientFileHeader", {}};
inline constexpr changes::RecordLayout kClientRecordLayout{"ClientRecord", kClientRecordFields};
inline constexpr changes::RecordLayout kClientIndexLayout{"ClientIndex", kClientIndexFields};
inline constexpr changes::FileLayout kClientFileLayout{&kClientHeaderLayout, &kClientRecordLayout};
inline constexpr changes::FileLayout kClientIndexFileLayout{nullptr, &kClientIndexLayout};

// The client file and the client index.
struct ClientFileNames {
  FileName ClientFile, ClientIndex;
};
// Those on drive d.
ClientFileNames ClientFileNamesOf(char d);

struct ClientFiles {
  explicit ClientFiles(dos::Dos& dos) : File(dos), Index(dos), Temp(dos) {
    File.Describe(kClientFileLayout);
    Index.Describe(kClientIndexFileLayout);
    Temp.Describe(kClientFileLayout);
  }

  RecordFile File;   // the client file
  RecordFile Index;  // the client index
  RecordFile Temp;   // the temporary client file of the rewrite
  ClientRecord Record{};
  ClientIndex Memory;  // the client index in memory
};

// Closes file whatever its state; the error, if any, goes into LastIOResult.
void CloseQuietly(SessionState& s, RecordFile& file);

// Closes the client index handle and opens the bound client index again;
// true when it opened.
bool OpenClientIndex(SessionState& s, ClientFiles& f);
// Opens the bound client index and reads its record into memory. An index
// that is missing, shorter than one record or unreadable counts as missing:
// false, and memory keeps what it held.
bool LoadClientIndex(SessionState& s, ClientFiles& f);

// The number of whole records of an open file; a failure stops the run there.
std::int64_t RecordsOf(RecordFile& file, SourcePlace where = SourcePlace::current());

// Takes a key that was pressed meanwhile, if any: true for Esc; any other key
// is discarded, a key without a character together with its scan code.
bool EscPressed(SessionState& s);

// A checksum of the client file and its index, as this run sees them (in a
// dry run with what it kept in memory): their sizes and whole records. Every
// file is opened for reading only. Two equal sums mean no byte changed.
std::uint32_t ClientFilesChecksum(SessionState& s);

// Appends n in decimal, without leading blanks or zeros.
void AppendNumber(FixedText<80>& text, long n);

}  // namespace korvex
