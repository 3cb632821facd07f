// The undo file of --undo-file=FILE: a copy of every data file as it was
// before the run first changed it and, once the run has ended, a checksum of
// each as the run left it, so that `korvex --undo=FILE` can put every file
// back byte for byte, or refuse when that would not be safe.
//
// Layout, integers little-endian: the 8 bytes "KVXUNDO1", then pieces. A
// piece is its 4-byte kind, the 8-byte length of its payload, the payload,
// and the CRC-32 of those three.
//   HEAD  where the run was: program version, mode letter, data directory,
//         multi-user switch, lock drive letter and the lock drive's directory
//   FILE  one for each file, before the run first changes it: DOS name,
//         absolute path, whether it existed, its size, its whole content
//   DONE  when the run has ended: for each FILE piece in order, whether the
//         file exists, its size and the CRC-32 of its content; the exit code
// Texts are a 2-byte length and the bytes. A complete undo file ends with its
// DONE piece; each FILE piece is on the disk before its file is changed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos.h"

namespace korvex::dos {

struct UndoHead {
  std::string program;  // "korvex 0.1.0"
  char mode = ' ';
  std::string data_directory;
  bool multi_user = false;
  char lock_drive = 0;
  std::string lock_directory;
};

// A file as it is: whether it exists, its size and the CRC-32 of its bytes.
struct FileState {
  bool exists = false;
  std::int64_t size = 0;
  std::uint32_t crc = 0;
  friend bool operator==(const FileState&, const FileState&) = default;
};
IoResult StateOfFile(Dos& dos, const std::string& path, FileState& state);

class UndoWriter {
 public:
  // Creates FILE anew with its signature; 80 when it exists.
  IoResult Create(Dos& dos, const std::string& path);
  bool IsOpen() const { return handle_ >= 0; }
  const std::string& Path() const { return path_; }
  void SetHead(UndoHead head) { head_ = std::move(head); }

  // Appends the FILE piece of path as it is now (after the HEAD piece the
  // first time) and flushes the undo file to disk, its directory too the
  // first time. A failure leaves the pieces before it whole; the next piece
  // is written where this one began.
  IoResult Keep(Dos& dos, std::string_view dos_name, const std::string& path);
  // Appends the DONE piece with the state of every kept file now, flushes
  // and closes the undo file.
  IoResult Close(Dos& dos, int exit_code);

  ~UndoWriter();

 private:
  IoResult Put(Dos& dos, std::span<const std::uint8_t> bytes, std::int64_t& at);
  // Cuts off what a failed piece left behind the last whole one.
  IoResult CutTail(Dos& dos);

  Dos* dos_ = nullptr;
  int handle_ = -1;
  std::string path_;
  UndoHead head_;
  bool head_written_ = false;
  bool directory_flushed_ = false;
  std::int64_t end_ = 0;  // behind the last whole piece
  bool tail_ = false;     // a failed piece may have left bytes behind end_
  std::vector<std::string> kept_;
  std::vector<std::uint8_t> buffer_;
};

// What an undo file holds, checked piece by piece.
struct UndoFileContents {
  enum class Status {
    kComplete,    // every piece whole, ending with DONE
    kUnfinished,  // whole pieces, but no DONE: the run never ended
    kCutShort,    // the last piece is cut off or torn: a crash while it was written
    kDamaged,     // a piece in the middle fails its checksum, or bytes follow DONE
    kForeign,     // not an undo file
  };
  Status status = Status::kForeign;
  std::string problem;  // what is wrong, for the message
  bool has_head = false;
  UndoHead head;
  struct Kept {
    std::string name;  // DOS name
    std::string path;  // absolute host path
    bool existed = false;
    std::int64_t size = 0;
    std::int64_t offset = 0;  // of the content in the undo file
    FileState left;           // as the run left it (kComplete only)
  };
  std::vector<Kept> files;  // the whole FILE pieces, in order
  int exit_code = 0;        // of the run (kComplete only)
};
// Reads and checks the whole undo file; writes nothing. An error only when
// FILE cannot be opened or read.
IoResult ReadUndoFile(Dos& dos, const std::string& path, UndoFileContents& contents);
// The same through the descriptor handle, open on the undo file.
IoResult ReadUndoFileFrom(Dos& dos, int handle, UndoFileContents& contents);

// Puts one kept file back from the undo file open on undo_handle: its
// content written beside it, flushed, renamed over it in one step and the
// directory flushed; a file that did not exist is deleted.
IoResult PutBack(Dos& dos, int undo_handle, const UndoFileContents::Kept& kept);

}  // namespace korvex::dos
