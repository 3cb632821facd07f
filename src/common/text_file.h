// A text file as the old text-file variables had it: read character by
// character or line by line, where Ctrl+Z (26) or the real end ends the file,
// or written at its end. Every operation returns an I/O result, 0 for success
// or a DOS error number; pass it to Check() where a failure must stop the
// program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/fixed_text.h"
#include "dos/dos.h"

namespace korvex {

using dos::IoResult;

class TextFile {
 public:
  explicit TextFile(dos::Dos& dos) : dos_(&dos) {}
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  bool IsOpen() const { return handle_ >= 0; }

  IoResult OpenRead(std::string_view name);    // an existing file, for reading
  IoResult OpenAppend(std::string_view name);  // an existing file; writes go to its end
  IoResult CreateNew(std::string_view name);   // a new empty file; never replaces one
  IoResult Close();                            // 103 when the file was not open

  // True at the end of the file or at a Ctrl+Z.
  IoResult AtEnd(bool& end);
  IoResult Read(char& c);
  // The next line, cut to 80 characters; the rest of the line and its end
  // (CR LF, LF or CR) are passed over.
  IoResult ReadLine(FixedText<80>& line);

  IoResult Write(std::string_view text);

 private:
  IoResult Fill();  // makes sure a byte is buffered unless the file has ended

  dos::Dos* dos_;
  int handle_ = -1;
  std::int64_t offset_ = 0;  // of the next read into the buffer, or of the next write
  std::array<std::uint8_t, 512> buffer_{};
  std::size_t pos_ = 0, len_ = 0;
};

}  // namespace korvex
