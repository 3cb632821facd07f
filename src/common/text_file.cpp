/*
 * Reads a DOS file through a 512-byte buffer and writes to one directly, unbuffered. Read and
 * ReadLine get every byte by way of AtEnd and Fill, so a Ctrl+Z and the real end look the same to
 * them. offset_ serves both directions, as the place of the next block to fetch or of the next
 * write, so one opening should be used for one direction only.
 */
#include "common/text_file.h"

namespace korvex {

namespace {
constexpr std::uint8_t kCtrlZ = 26;
}  // namespace

TextFile::~TextFile() {
  if (handle_ >= 0) dos_->Close(handle_);
}

IoResult TextFile::OpenRead(std::string_view name) {
  if (handle_ >= 0) Close();
  offset_ = 0;
  pos_ = len_ = 0;
  return dos_->OpenExisting(name, false, handle_);
}

IoResult TextFile::OpenAppend(std::string_view name) {
  if (handle_ >= 0) Close();
  pos_ = len_ = 0;
  IoResult r = dos_->OpenExisting(name, true, handle_);
  if (r == dos::kOk) r = dos_->SizeOf(handle_, offset_);
  // When the file opens but its size can't be had, it is closed again, so IsOpen() is not left
  // true after a failed call.
  if (r != dos::kOk && handle_ >= 0) Close();
  return r;
}

IoResult TextFile::CreateNew(std::string_view name) {
  if (handle_ >= 0) Close();
  offset_ = 0;
  pos_ = len_ = 0;
  return dos_->CreateNew(name, handle_);
}

IoResult TextFile::Close() {
  if (handle_ < 0) return dos::kFileNotOpen;
  const IoResult r = dos_->Close(handle_);
  handle_ = -1;
  return r;
}

IoResult TextFile::Fill() {
  if (handle_ < 0) return dos::kFileNotOpen;
  // At the real end got is 0, which leaves pos_ equal to len_; AtEnd takes that as the end.
  if (pos_ < len_) return dos::kOk;
  std::size_t got = 0;
  const IoResult r = dos_->ReadAt(handle_, offset_, buffer_, got);
  if (r != dos::kOk) return r;
  offset_ += static_cast<std::int64_t>(got);
  pos_ = 0;
  len_ = got;
  return dos::kOk;
}

IoResult TextFile::AtEnd(bool& end) {
  end = true;
  const IoResult r = Fill();
  if (r != dos::kOk) return r;
  // The Ctrl+Z is not consumed, so every later call stops at it again.
  end = pos_ == len_ || buffer_[pos_] == kCtrlZ;
  return dos::kOk;
}

IoResult TextFile::Read(char& c) {
  c = static_cast<char>(kCtrlZ);  // what reading past the end gives
  bool end = false;
  const IoResult r = AtEnd(end);
  if (r != dos::kOk || end) return r;
  c = static_cast<char>(buffer_[pos_++]);
  return dos::kOk;
}

IoResult TextFile::ReadLine(FixedText<80>& line) {
  line = "";
  for (;;) {
    bool end = false;
    IoResult r = AtEnd(end);
    if (r != dos::kOk || end) return r;
    const char c = static_cast<char>(buffer_[pos_++]);
    if (c == '\n') return dos::kOk;
    if (c == '\r') {
      // The CR may be the last byte buffered; AtEnd then fetches the next block, so an LF at its
      // start is still passed over.
      r = AtEnd(end);
      if (r == dos::kOk && !end && buffer_[pos_] == '\n') ++pos_;
      return r;
    }
    if (line.size() < line.kCapacity) line.Append(c);
  }
}

IoResult TextFile::Write(std::string_view text) {
  if (handle_ < 0) return dos::kFileNotOpen;
  if (text.empty()) return dos::kOk;
  std::size_t put = 0;
  const IoResult r =
      dos_->WriteAt(handle_, offset_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), put);
  // Counted even on failure, so a later write follows the part that did get out.
  offset_ += static_cast<std::int64_t>(put);
  if (r != dos::kOk) return r;
  return put < text.size() ? dos::kDiskWriteError : dos::kOk;
}

}  // namespace korvex
