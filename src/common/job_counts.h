// What a job did, counted as it goes: the links it erased, the month it
// treated, the clients it sorted, and why it did nothing when it did. The
// shell turns these into the closing line and the exit status of a run; the
// counts stay plain numbers and names so that a finer account (by kind of
// problem, say) can be added beside them.
#pragma once

#include <array>
#include <cstdint>

#include "common/fixed_text.h"
#include "dos/dos.h"

namespace korvex {

// One pass of mode S over an entry database.
struct EntryPassCount {
  FixedText<14> EntryFile;  // C:M--WORK.QDF
  std::int32_t Erased = 0;  // links erased and written
  bool Done = false;        // the pass reached its end
};

// A file a job needed and could not open.
struct MissingFile {
  FixedText<14> Name;
  dos::IoResult Error = dos::kOk;
};

enum class ClientSortEnd : std::uint8_t {
  kNotTried,   // the index pass did not end, or there was no client file
  kNoRoom,     // not more than 800 free bytes a record
  kTooMany,    // more than 4000 records
  kStopped,    // Esc
  kFilesGone,  // the client file vanished before the rewrite
  kDone,
};

struct JobCounts {
  bool Refused = false;  // a question was answered with anything but Y, or Esc left a prompt
  // Mode S: the Log pass, then the Schedule pass.
  std::array<EntryPassCount, 2> EntryPasses{};
  int Passes = 0;
  // Mode N.
  FixedText<6> Month;  // MAR 91, once chosen
  bool MonthFilesOpened = false;
  std::array<MissingFile, 3> MissingNoteFiles{};
  int MissingNoteFileCount = 0;
  std::int32_t PortionLinksErased = 0;
  // Mode C.
  bool ClientFileOpened = false;
  MissingFile ClientFile;  // when it was not
  std::int32_t Clients = 0;
  std::int32_t Replaced = 0;  // unreadable records replaced by blank ones
  bool IndexWritten = false;
  ClientSortEnd Sort = ClientSortEnd::kNotTried;
  std::uint32_t ClientSumBefore = 0;  // with --yes: the client files' checksum before the job

  std::int32_t LinksErased() const { return EntryPasses[0].Erased + EntryPasses[1].Erased + PortionLinksErased; }
};

}  // namespace korvex
