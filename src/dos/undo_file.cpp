#include "dos/undo_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "dos/crc32.h"

namespace korvex::dos {

namespace {

// ReadPieces reads and compares exactly eight bytes, so a new signature must keep this length.
constexpr std::string_view kSignature = "KVXUNDO1";
constexpr std::size_t kPieceHeader = 12;  // kind and length
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kMaxText = 0xFFFF;
// The most a FILE piece's fields before its content can take: the index,
// two texts and the flag and size.
constexpr std::uint64_t kMaxFileFields = 4 + 2 + kMaxText + 2 + kMaxText + 1 + 8;

// Little-endian fields of a piece's payload.
struct Fields {
  std::vector<std::uint8_t> bytes;

  void U8(std::uint8_t v) { bytes.push_back(v); }
  void U16(std::uint16_t v) { Int(v, 2); }
  void U32(std::uint32_t v) { Int(v, 4); }
  void U64(std::uint64_t v) { Int(v, 8); }
  // A text is a two-byte length and then its bytes, without a terminator: "AB" becomes 02 00 41
  // 42. The cut to kMaxText keeps the length within its two bytes.
  void Text(std::string_view t) {
    const std::size_t n = std::min(t.size(), kMaxText);
    U16(static_cast<std::uint16_t>(n));
    bytes.insert(bytes.end(), t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n));
  }
  // Lowest byte first, whatever the host's own order: 0x0102 with width 2 is stored as 02 01.
  void Int(std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
};

// Reads the fields back; ok turns false at the first field that is not there.
struct FieldReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  bool ok = true;

  // Once ok is false every later read gives 0 and leaves at alone, so a caller can read a whole
  // row of fields and test ok once at the end. at never passes bytes.size(), which keeps the
  // subtraction from wrapping.
  std::uint64_t Int(int width) {
    if (!ok || bytes.size() - at < static_cast<std::size_t>(width)) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v |= std::uint64_t{bytes[at + static_cast<std::size_t>(i)]} << (8 * i);
    at += static_cast<std::size_t>(width);
    return v;
  }
  std::uint8_t U8() { return static_cast<std::uint8_t>(Int(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Int(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Int(4)); }
  std::uint64_t U64() { return Int(8); }
  std::string Text() {
    const std::size_t n = U16();
    if (!ok || bytes.size() - at < n) {
      ok = false;
      return {};
    }
    std::string t(reinterpret_cast<const char*>(bytes.data() + at), n);
    at += n;
    return t;
  }
};

// kind must have at least four characters. The length counts the payload alone, so a piece takes
// length + 16 bytes in the file: 12 of header and 4 of checksum.
std::array<std::uint8_t, kPieceHeader> PieceHeader(std::string_view kind, std::uint64_t length) {
  std::array<std::uint8_t, kPieceHeader> h{};
  std::memcpy(h.data(), kind.data(), 4);
  for (int i = 0; i < 8; ++i) h[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(length >> (8 * i));
  return h;
}

std::array<std::uint8_t, 4> Le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

// Reads exactly out.size() bytes at offset, or reports the short read.
IoResult ReadExactly(Dos& dos, int handle, std::int64_t offset, std::span<std::uint8_t> out) {
  std::size_t got = 0;
  const IoResult r = dos.ReadAt(handle, offset, out, got);
  if (r != kOk) return r;
  return got == out.size() ? kOk : kDiskReadError;
}

// A write that reports success but stores fewer bytes is turned into an error, so callers need to
// test only the result.
IoResult WriteExactly(Dos& dos, int handle, std::int64_t offset, std::span<const std::uint8_t> data) {
  std::size_t put = 0;
  const IoResult r = dos.WriteAt(handle, offset, data, put);
  if (r != kOk) return r;
  return put == data.size() ? kOk : kDiskWriteError;
}

// What the last whole piece was, for the messages: "after its head".
std::string After(const UndoFileContents& c) {
  if (!c.files.empty()) return "after the copy of " + c.files.back().name;
  return c.has_head ? "after its head" : "after its signature";
}

using Status = UndoFileContents::Status;

// Why the reading stops before the end of the undo file.
struct Refusal {
  Status status;
  std::string problem;
};

struct PieceKind;

// A piece whose framing and checksum hold.
struct Piece {
  const PieceKind* kind = nullptr;
  std::uint64_t length = 0;          // of the payload
  std::int64_t payload_at = 0;       // in the undo file
  std::int64_t next = 0;             // where the next piece begins
  std::vector<std::uint8_t> fields;  // the payload, up to what its kind reads
};

// The decoders, one for each kind of piece: each reads its piece's fields
// into c and checks them against the pieces before it; what is wrong, for the
// message, when they do not read, or nothing. Fields read before the
// refusal may stay in c: the status says what holds.
std::string DecodeHead(const Piece& piece, UndoFileContents& c) {
  if (c.has_head) return "it has a second head";
  FieldReader f{piece.fields};
  c.head.program = f.Text();
  c.head.mode = static_cast<char>(f.U8());
  c.head.data_directory = f.Text();
  c.head.multi_user = f.U8() != 0;
  c.head.lock_drive = static_cast<char>(f.U8());
  c.head.lock_directory = f.Text();
  if (!f.ok || f.at != piece.length) return "its head does not read";
  c.has_head = true;
  return {};
}

// A copy is numbered from 0 in the order of the pieces, names its file by an
// absolute path and holds its size in content, none when the file did not
// exist.
std::string DecodeFile(const Piece& piece, UndoFileContents& c) {
  FieldReader f{piece.fields};
  UndoFileContents::Kept k;
  const std::uint32_t index = f.U32();
  k.name = f.Text();
  k.path = f.Text();
  k.existed = f.U8() != 0;
  k.size = static_cast<std::int64_t>(f.U64());
  k.offset = piece.payload_at + static_cast<std::int64_t>(f.at);
  if (!f.ok || !c.has_head || index != c.files.size() || k.size < 0 ||
      static_cast<std::uint64_t>(k.size) + f.at != piece.length || k.path.empty() || k.path[0] != '/' ||
      (!k.existed && k.size != 0))
    return "the copy " + After(c) + " does not read";
  c.files.push_back(std::move(k));
  return {};
}

// The state of every copy before it, in order, and the exit code.
std::string DecodeDone(const Piece& piece, UndoFileContents& c) {
  FieldReader f{piece.fields};
  const std::uint32_t count = f.U32();
  if (!f.ok || count != c.files.size()) return "its closing checksums do not agree with its copies";
  for (UndoFileContents::Kept& k : c.files) {
    k.left.exists = f.U8() != 0;
    k.left.size = static_cast<std::int64_t>(f.U64());
    k.left.crc = f.U32();
  }
  c.exit_code = static_cast<std::int32_t>(f.U32());
  if (!f.ok || f.at != piece.length) return "its closing checksums do not read";
  c.status = Status::kComplete;
  return {};
}

struct PieceKind {
  std::string_view name;
  std::uint64_t fields;  // how much of the payload its decoder reads, at most
  std::string (*decode)(const Piece&, UndoFileContents&);
};
constexpr std::uint64_t kWholePayload = ~std::uint64_t{0};
constexpr PieceKind kPieceKinds[] = {
    {"HEAD", kWholePayload, DecodeHead},
    // Only the fields before the content: the content stays in the file.
    {"FILE", kMaxFileFields, DecodeFile},
    {"DONE", kWholePayload, DecodeDone},
};

// The framing: the signature, and each piece's header, length and checksum.
// An error only when the undo file cannot be read; what is wrong with it goes
// to refusal.
IoResult ReadSignature(Dos& dos, int h, std::int64_t total, std::optional<Refusal>& refusal) {
  std::array<std::uint8_t, kSignature.size()> signature{};
  const std::size_t have = static_cast<std::size_t>(std::min<std::int64_t>(total, kSignature.size()));
  if (const IoResult r = ReadExactly(dos, h, 0, std::span(signature.data(), have)); r != kOk) return r;
  if (std::memcmp(signature.data(), kSignature.data(), have) != 0)
    refusal = Refusal{Status::kForeign, "it is not a korvex undo file"};
  else if (have < signature.size())
    refusal = Refusal{Status::kCutShort, "it ends inside its signature"};
  return kOk;
}

// The piece at `at` of an undo file of total bytes, read whole through its
// checksum into piece; after says what came before it, for the messages.
IoResult ReadPiece(Dos& dos, int h, std::int64_t at, std::int64_t total, const std::string& after,
                   std::vector<std::uint8_t>& buffer, Piece& piece, std::optional<Refusal>& refusal) {
  const std::int64_t left = total - at;
  if (left < static_cast<std::int64_t>(kPieceHeader) + 4) {
    refusal = Refusal{Status::kCutShort, "it ends inside the piece " + after};
    return kOk;
  }
  std::array<std::uint8_t, kPieceHeader> header{};
  if (const IoResult r = ReadExactly(dos, h, at, header); r != kOk) return r;
  const std::string_view kind(reinterpret_cast<const char*>(header.data()), 4);
  for (const PieceKind& k : kPieceKinds)
    if (k.name == kind) piece.kind = &k;
  std::uint64_t length = 0;
  for (int i = 0; i < 8; ++i) length |= std::uint64_t{header[static_cast<std::size_t>(4 + i)]} << (8 * i);
  if (piece.kind == nullptr) {
    refusal = Refusal{Status::kDamaged, "an unknown piece follows " + after.substr(6)};
    return kOk;
  }
  if (length > static_cast<std::uint64_t>(left) - kPieceHeader - 4) {
    refusal = Refusal{Status::kCutShort, "it ends inside the piece " + after};
    return kOk;
  }
  piece.length = length;
  piece.payload_at = at + static_cast<std::int64_t>(kPieceHeader);
  piece.next = piece.payload_at + static_cast<std::int64_t>(length) + 4;

  // The whole payload goes through the checksum; only the fields its kind
  // reads are kept.
  Crc32 crc;
  crc.Add(header);
  const std::uint64_t fields_bytes = std::min(length, piece.kind->fields);
  for (std::uint64_t read = 0; read < length;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length - read, buffer.size()));
    if (const IoResult r =
            ReadExactly(dos, h, piece.payload_at + static_cast<std::int64_t>(read), std::span(buffer.data(), want));
        r != kOk)
      return r;
    crc.Add(std::span(buffer.data(), want));
    if (read < fields_bytes) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(fields_bytes - read, want));
      piece.fields.insert(piece.fields.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    read += want;
  }
  std::array<std::uint8_t, 4> stored{};
  if (const IoResult r = ReadExactly(dos, h, piece.payload_at + static_cast<std::int64_t>(length), stored); r != kOk)
    return r;
  // A torn last piece is what a crash while it was written leaves.
  if (stored != Le32(crc.Value())) {
    if (piece.next == total)
      refusal = Refusal{Status::kCutShort, "its last piece, " + after + ", is torn"};
    else
      refusal = Refusal{Status::kDamaged, "the piece " + after + " fails its checksum"};
  }
  return kOk;
}

// Reads the pieces in order, each through the framing and then its decoder,
// up to the end of the file or the first one that does not read.
IoResult ReadPieces(Dos& dos, int h, UndoFileContents& c) {
  std::optional<Refusal> refusal;
  const auto refuse = [&] {
    c.status = refusal->status;
    c.problem = std::move(refusal->problem);
    return kOk;
  };
  std::int64_t total = 0;
  if (const IoResult r = dos.SizeOf(h, total); r != kOk) return r;
  if (const IoResult r = ReadSignature(dos, h, total, refusal); r != kOk) return r;
  if (refusal) return refuse();

  std::vector<std::uint8_t> buffer(kChunk);
  c.status = Status::kUnfinished;
  for (std::int64_t at = static_cast<std::int64_t>(kSignature.size()); at < total;) {
    if (c.status == Status::kComplete) {
      refusal = Refusal{Status::kDamaged, "bytes follow its closing checksums"};
      return refuse();
    }
    Piece piece;
    if (const IoResult r = ReadPiece(dos, h, at, total, After(c), buffer, piece, refusal); r != kOk) return r;
    if (!refusal)
      if (std::string problem = piece.kind->decode(piece, c); !problem.empty())
        refusal = Refusal{Status::kDamaged, std::move(problem)};
    if (refusal) return refuse();
    at = piece.next;
  }
  return kOk;
}

}  // namespace

// A missing file gives the default state and kOk. The size recorded is the number of bytes
// actually read, so it always belongs to the same data as the checksum. On an error state stays at
// its default.
IoResult StateOfFile(Dos& dos, const std::string& path, FileState& state) {
  state = FileState{};
  bool exists = false;
  std::int64_t size = 0;
  if (const IoResult r = dos.StatPath(path, exists, size); r != kOk) return r;
  if (!exists) return kOk;
  int h = -1;
  if (const IoResult r = dos.OpenPath(path, false, h); r != kOk) return r;
  std::vector<std::uint8_t> buffer(kChunk);
  Crc32 crc;
  std::int64_t at = 0;
  IoResult result = kOk;
  for (;;) {
    std::size_t got = 0;
    result = dos.ReadAt(h, at, buffer, got);
    if (result != kOk || got == 0) break;
    crc.Add(std::span(buffer.data(), got));
    at += static_cast<std::int64_t>(got);
  }
  dos.Close(h);
  if (result != kOk) return result;
  state = FileState{true, at, crc.Value()};
  return kOk;
}

UndoWriter::~UndoWriter() {
  if (handle_ >= 0) dos_->Close(handle_);
}

// Fails if the path already exists. Nothing is flushed here; the first successful Keep, or Close,
// flushes the signature along with its own piece and then the directory.
IoResult UndoWriter::Create(Dos& dos, const std::string& path) {
  dos_ = &dos;
  path_ = path;
  const IoResult r = dos.CreateNewPath(path, handle_);
  if (r != kOk) return r;
  buffer_.resize(kChunk);
  std::int64_t at = 0;
  const IoResult w =
      Put(dos, std::span(reinterpret_cast<const std::uint8_t*>(kSignature.data()), kSignature.size()), at);
  if (w == kOk) end_ = at;
  return w;
}

// at moves on only after a full write. A failed write may still have left some bytes, so it marks
// a tail as well.
IoResult UndoWriter::Put(Dos& dos, std::span<const std::uint8_t> bytes, std::int64_t& at) {
  const IoResult r = WriteExactly(dos, handle_, at, bytes);
  if (r == kOk) at += static_cast<std::int64_t>(bytes.size());
  if (r != kOk || at > end_) tail_ = true;
  return r;
}

// Removes what an unfinished piece left beyond end_. Without it, a shorter piece written over a
// longer torn one would leave stray bytes behind it. If the truncation fails, tail_ stays set and
// the next call tries again.
IoResult UndoWriter::CutTail(Dos& dos) {
  if (!tail_) return kOk;
  const IoResult r = dos.Truncate(handle_, end_);
  if (r == kOk) tail_ = false;
  return r;
}

// Appends one copy, preceded by the head if this is the first. The members change only after the
// last flush has succeeded, so a failure at any step leaves end_ and kept_ as they were, and the
// next Keep cuts the remains and starts over, head included.
IoResult UndoWriter::Keep(Dos& dos, std::string_view dos_name, const std::string& path) {
  if (handle_ < 0) return kFileNotOpen;
  if (const IoResult r = CutTail(dos); r != kOk) return r;
  std::int64_t at = end_;
  if (!head_written_) {
    Fields head;
    head.Text(head_.program);
    head.U8(static_cast<std::uint8_t>(head_.mode));
    head.Text(head_.data_directory);
    head.U8(head_.multi_user ? 1 : 0);
    head.U8(static_cast<std::uint8_t>(head_.lock_drive));
    head.Text(head_.lock_directory);
    const auto header = PieceHeader("HEAD", head.bytes.size());
    Crc32 crc;
    crc.Add(header);
    crc.Add(head.bytes);
    const auto sum = Le32(crc.Value());
    for (const std::span<const std::uint8_t> part :
         {std::span<const std::uint8_t>(header), std::span<const std::uint8_t>(head.bytes),
          std::span<const std::uint8_t>(sum)})
      if (const IoResult r = Put(dos, part, at); r != kOk) return r;
  }

  bool exists = false;
  std::int64_t size = 0;
  if (const IoResult r = dos.StatPath(path, exists, size); r != kOk) return r;
  int source = -1;
  if (exists) {
    if (const IoResult r = dos.OpenPath(path, false, source); r != kOk) return r;
    // The size is taken again from the open file, since that is the one the content is read from.
    if (const IoResult r = dos.SizeOf(source, size); r != kOk) {
      dos.Close(source);
      return r;
    }
  }
  Fields fields;
  // The number of copies so far is this copy's index, which ReadPieces checks against its own
  // count.
  fields.U32(static_cast<std::uint32_t>(kept_.size()));
  fields.Text(dos_name);
  fields.Text(path);
  fields.U8(exists ? 1 : 0);
  fields.U64(static_cast<std::uint64_t>(size));
  // The length goes out before the content, so it must be known in advance. With the name "A.DBF"
  // and the path "/d/A.DBF" the fields take 30 bytes, and a file of 100 bytes gives 130.
  const auto header = PieceHeader("FILE", fields.bytes.size() + static_cast<std::uint64_t>(size));
  Crc32 crc;
  crc.Add(header);
  crc.Add(fields.bytes);
  IoResult result = Put(dos, header, at);
  if (result == kOk) result = Put(dos, fields.bytes, at);
  // The content, chunk by chunk; a file that is not as long as it said is
  // not copied.
  for (std::int64_t done = 0; result == kOk && done < size;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(size - done, kChunk));
    result = ReadExactly(dos, source, done, std::span(buffer_.data(), want));
    if (result != kOk) break;
    crc.Add(std::span(buffer_.data(), want));
    result = Put(dos, std::span(buffer_.data(), want), at);
    done += static_cast<std::int64_t>(want);
  }
  if (source >= 0) dos.Close(source);
  if (result == kOk) result = Put(dos, Le32(crc.Value()), at);
  // The data goes to disk before the directory entry, and the directory is needed only once, as
  // the undo file's name does not change afterwards.
  if (result == kOk) result = dos.Flush(handle_);
  if (result == kOk && !directory_flushed_) result = dos.FlushDirectoryOf(path_);
  if (result != kOk) return result;
  directory_flushed_ = true;
  head_written_ = true;
  end_ = at;
  tail_ = false;
  kept_.push_back(path);
  return kOk;
}

// Records the state each kept file has now, so all writing to those files must be finished before
// the call. After an error the loop still runs but reads no more files, and no DONE is written.
// The undo file is closed either way.
IoResult UndoWriter::Close(Dos& dos, int exit_code) {
  if (handle_ < 0) return kFileNotOpen;
  Fields done;
  done.U32(static_cast<std::uint32_t>(kept_.size()));
  IoResult result = kOk;
  for (const std::string& path : kept_) {
    FileState state;
    if (result == kOk) result = StateOfFile(dos, path, state);
    done.U8(state.exists ? 1 : 0);
    done.U64(static_cast<std::uint64_t>(state.size));
    done.U32(state.crc);
  }
  done.U32(static_cast<std::uint32_t>(exit_code));
  const auto header = PieceHeader("DONE", done.bytes.size());
  Crc32 crc;
  crc.Add(header);
  crc.Add(done.bytes);
  std::int64_t at = end_;
  if (result == kOk) result = CutTail(dos);
  if (result == kOk) result = Put(dos, header, at);
  if (result == kOk) result = Put(dos, done.bytes, at);
  if (result == kOk) result = Put(dos, Le32(crc.Value()), at);
  if (result == kOk) result = dos.Flush(handle_);
  if (result == kOk && !directory_flushed_) result = dos.FlushDirectoryOf(path_);
  const IoResult closed = dos.Close(handle_);
  // Keeps the destructor from closing the handle again and makes a later Keep or Close return
  // kFileNotOpen.
  handle_ = -1;
  return result != kOk ? result : closed;
}

IoResult ReadUndoFile(Dos& dos, const std::string& path, UndoFileContents& c) {
  c = UndoFileContents{};
  int h = -1;
  if (const IoResult r = dos.OpenPath(path, false, h); r != kOk) return r;
  const IoResult result = ReadUndoFileFrom(dos, h, c);
  dos.Close(h);
  return result;
}

IoResult ReadUndoFileFrom(Dos& dos, int handle, UndoFileContents& c) {
  c = UndoFileContents{};
  const IoResult result = ReadPieces(dos, handle, c);
  if (result != kOk) c.status = UndoFileContents::Status::kForeign;
  return result;
}

// kept must come from the undo file open on undo_handle, since its offset is a position in that
// file. A file that did not exist before is deleted, and one already gone counts as done, so the
// call can be repeated.
IoResult PutBack(Dos& dos, int undo_handle, const UndoFileContents::Kept& kept) {
  if (!kept.existed) {
    bool exists = false;
    std::int64_t size = 0;
    if (const IoResult r = dos.StatPath(kept.path, exists, size); r != kOk) return r;
    if (!exists) return kOk;
    if (const IoResult r = dos.DeletePath(kept.path); r != kOk) return r;
    return dos.FlushDirectoryOf(kept.path);
  }
  std::string temp, target;
  int h = -1;
  if (const IoResult r = dos.CreateBesidePath(kept.path, temp, target, h); r != kOk) return r;
  std::vector<std::uint8_t> buffer(kChunk);
  IoResult result = kOk;
  for (std::int64_t done = 0; result == kOk && done < kept.size;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kept.size - done, kChunk));
    result = ReadExactly(dos, undo_handle, kept.offset + done, std::span(buffer.data(), want));
    if (result == kOk) result = WriteExactly(dos, h, done, std::span(buffer.data(), want));
    done += static_cast<std::int64_t>(want);
  }
  // The new content is flushed and closed before the rename, so the old file is given up only once
  // its replacement is complete. Renaming first could leave a short file under the real name after
  // a crash.
  if (result == kOk) result = dos.Flush(h);
  const IoResult closed = dos.Close(h);
  if (result == kOk) result = closed;
  if (result == kOk) result = dos.RenamePath(temp, target);
  if (result != kOk) {
    // The result of this deletion is ignored so that the caller gets the first error.
    dos.DeletePath(temp);
    return result;
  }
  // The target, not kept.path, is flushed: behind a link the renamed entry lies in the real file's
  // directory.
  return dos.FlushDirectoryOf(target);
}

}  // namespace korvex::dos
