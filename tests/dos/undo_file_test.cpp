// Reading the undo file, piece by piece: what a whole undo file gives, each
// piece whose checksum holds but whose fields do not read, a piece that is
// torn or unknown, and an undo file cut short at every byte. The words of
// each refusal are what `korvex --undo` shows.
#include "dos/undo_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "dos/crc32.h"
#include "support/temp_dir.h"

namespace korvex::dos {
namespace {

using test::Bytes;
using Status = UndoFileContents::Status;

// A piece's payload, little-endian, as the writer lays it out.
struct Payload {
  Bytes bytes;
  // Appends the low width bytes of v, lowest first, and returns the payload itself so that calls
  // chain: Int(200, 2) appends C8 00. Higher bytes are dropped without notice. Width must not pass
  // 8, since shifting a 64-bit value by 64 or more is undefined.
  Payload& Int(std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Payload& U8(std::uint8_t v) { return Int(v, 1); }
  Payload& U32(std::uint32_t v) { return Int(v, 4); }
  Payload& U64(std::uint64_t v) { return Int(v, 8); }
  // A two-byte length, then the characters with no terminator: Text("/a") gives 02 00 2F 61. A
  // text over 65535 bytes would get a wrapped length. Rows that need a length larger than what
  // follows write it with Int instead.
  Payload& Text(std::string_view t) {
    Int(t.size(), 2);
    bytes.insert(bytes.end(), t.begin(), t.end());
    return *this;
  }
  Payload& Raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  // Drops the last n bytes, so that a piece can lack fields and still carry a checksum that holds.
  // n must not pass the bytes present: the subtraction is unsigned and would wrap to a huge size.
  Payload& Cut(std::size_t n) {
    bytes.resize(bytes.size() - n);
    return *this;
  }
};

// A whole piece: kind, length, payload and the CRC-32 of the three.
Bytes Piece(std::string_view kind, const Payload& p) {
  // The kinds passed here have four characters, so a piece takes 4 + 8 + payload + 4 bytes: the
  // 42-byte payload of kHead makes 58. The offsets in the tests rest on this layout.
  Bytes b(kind.begin(), kind.end());
  Payload length;
  // Counts the payload alone, without the kind, the length field or the checksum.
  length.U64(p.bytes.size());
  b.insert(b.end(), length.bytes.begin(), length.bytes.end());
  b.insert(b.end(), p.bytes.begin(), p.bytes.end());
  Crc32 crc;
  // Must run before the sum is appended, since the checksum does not cover itself.
  crc.Add(b);
  Payload sum;
  sum.U32(crc.Value());
  b.insert(b.end(), sum.bytes.begin(), sum.bytes.end());
  return b;
}

// Joins the pieces behind the eight-byte signature without looking at them, so a test can reorder,
// repeat or omit them. The first piece begins at byte 8, which is the 8 in the tests' offsets.
Bytes Signed(std::initializer_list<Bytes> pieces) {
  const std::string_view signature = "KVXUNDO1";
  Bytes b(signature.begin(), signature.end());
  for (const Bytes& p : pieces) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// The payload is 42 bytes: 2+12 for the program, 1 for the mode, 2+11 for the data directory, 1
// for the multi-user flag, 1 for the lock drive and 2+10 for the lock directory. Cut(12) therefore
// removes exactly the last text with its length.
Payload HeadFields() {
  return Payload().Text("korvex 0.1.0").U8('S').Text("/srv/office").U8(1).U8('F').Text("/srv/locks");
}
// Marks the file as having existed and takes the size from the content, so the two agree. Copies
// of files that did not exist, or whose size and content differ, are spelled out field by field in
// the tests.
Payload FileFields(std::uint32_t index, std::string_view name, std::string_view path, const Bytes& content) {
  return Payload().U32(index).Text(name).Text(path).U8(1).U64(content.size()).Raw(content);
}
// The count, then 13 bytes for each copy (existed, size, checksum), then the exit code 1: 34 bytes
// for two copies. Cut(4) removes the exit code; Cut(9) also takes the last state's checksum and
// one byte of its size. Sizes and checksums rise with i, so states given to the wrong copy would
// show.
Payload DoneFields(std::uint32_t count) {
  Payload p;
  p.U32(count);
  for (std::uint32_t i = 0; i < count; ++i) p.U8(1).U64(3 + i).U32(0xC0FFEE00u + i);
  return p.U32(1);
}

// These constants are initialised in the order they stand, so kSmall has to come before kFileA,
// which copies it.
const Bytes kSmall = {'a', 'b', 'c'};
const Bytes kHead = Piece("HEAD", HeadFields());
const Bytes kFileA = Piece("FILE", FileFields(0, "C:A.QDF", "/srv/office/A.QDF", kSmall));
// Empty content with the existed flag set: a file that was there with no bytes in it, unlike one
// that did not exist.
const Bytes kFileB = Piece("FILE", FileFields(1, "C:B.QDF", "/srv/office/B.QDF", {}));
const Bytes kDone2 = Piece("DONE", DoneFields(2));

struct Read {
  Status status;
  std::string problem;
  UndoFileContents contents;
};

// Writes the bytes to a file of their own and reads them back through ReadUndoFile. The call is
// expected to return kOk even for damaged or empty input; the verdict on the content is in
// contents.status and contents.problem.
Read ReadBytes(const Bytes& bytes) {
  test::TempDir dir;
  dir.Write("x.undo", bytes);
  Dos dos;
  Read r{};
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not compile
  // in a function that returns one.
  EXPECT_EQ(ReadUndoFile(dos, dir.File("x.undo"), r.contents), kOk);
  r.status = r.contents.status;
  r.problem = r.contents.problem;
  return r;
}

// Takes the bytes by value, so the shared constants stay as they are. The checksum is not computed
// again, so a changed byte breaks either the checksum of its piece or, in a length field, the
// framing. The index is not checked and must lie inside b.
Bytes WithByte(Bytes b, std::size_t at, std::uint8_t v) {
  b[at] = v;
  return b;
}

TEST(ReadUndoFile, AWholeFileGivesItsHeadCopiesAndClosingChecksums) {
  // A copy longer than one read of the reader, and one of a file that did
  // not exist.
  Bytes big(200'000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes head = Piece("HEAD", HeadFields());
  const Bytes a = Piece("FILE", FileFields(0, "C:A.QDF", "/srv/office/A.QDF", big));
  const Bytes b = Piece("FILE", Payload().U32(1).Text("C:B.QDF").Text("/srv/office/B.QDF").U8(0).U64(0));
  const Read r = ReadBytes(Signed({head, a, b, Piece("DONE", DoneFields(2))}));
  // Stops the test here on failure, as the checks below index into what was read.
  ASSERT_EQ(r.status, Status::kComplete) << r.problem;
  EXPECT_EQ(r.problem, "");
  const UndoFileContents& c = r.contents;
  EXPECT_TRUE(c.has_head);
  EXPECT_EQ(c.head.program, "korvex 0.1.0");
  EXPECT_EQ(c.head.mode, 'S');
  EXPECT_EQ(c.head.data_directory, "/srv/office");
  EXPECT_TRUE(c.head.multi_user);
  EXPECT_EQ(c.head.lock_drive, 'F');
  EXPECT_EQ(c.head.lock_directory, "/srv/locks");
  ASSERT_EQ(c.files.size(), 2u);
  EXPECT_EQ(c.files[0].name, "C:A.QDF");
  EXPECT_EQ(c.files[0].path, "/srv/office/A.QDF");
  EXPECT_TRUE(c.files[0].existed);
  EXPECT_EQ(c.files[0].size, 200'000);
  // Signature, head, the copy's header and its fields before the content.
  const std::int64_t fields = 4 + 2 + 7 + 2 + 17 + 1 + 8;
  // The offset counts from the start of the undo file to the first content byte: 8 + 58 for
  // signature and head, 12 for the kind and length of the copy, 41 for its fields, together 119.
  EXPECT_EQ(c.files[0].offset, static_cast<std::int64_t>(8 + head.size()) + 12 + fields);
  EXPECT_FALSE(c.files[1].existed);
  EXPECT_EQ(c.files[1].size, 0);
  // The states come from the DONE piece, matched to the copies by position: sizes 3 + 0 and 4 = 3
  // + 1. They are independent of the saved size, 200000 for the first copy.
  EXPECT_EQ(c.files[0].left, (FileState{true, 3, 0xC0FFEE00u}));
  EXPECT_EQ(c.files[1].left, (FileState{true, 4, 0xC0FFEE01u}));
  EXPECT_EQ(c.exit_code, 1);
}

// Every piece's checksum holds in these; what stops the reading is the
// framing, the order of the pieces or a field of one.
TEST(ReadUndoFile, APieceThatDoesNotReadIsRefusedWithWhy) {
  // As eight bytes this is FD followed by seven FF. The row that uses it puts no content behind
  // the size.
  const std::int64_t negative = std::int64_t{-3};
  struct Case {
    const char* what;
    Bytes bytes;
    Status status;
    const char* problem;
    std::size_t files;  // whole copies read before it
  };
  // What follows a bad piece decides its status. Changing byte 86, the A of C:A.QDF, gives
  // kDamaged when DONE comes after the copy, but kCutShort when the copy is last. The low length
  // byte kHead[4] is 42: 43 asks for one byte more than the file has, so it is cut short; 41 takes
  // the checksum one byte early, and with more bytes behind it the file is damaged.
  const Case cases[] = {
      // What the reading accepts.
      {"the signature alone", Signed({}), Status::kUnfinished, "", 0},
      {"a head and two copies, no closing checksums", Signed({kHead, kFileA, kFileB}), Status::kUnfinished, "", 2},
      {"a copy of a file that did not exist",
       Signed({kHead, Piece("FILE", Payload().U32(0).Text("C:A.QDF").Text("/a").U8(0).U64(0))}), Status::kUnfinished,
       "", 1},
      {"a head with empty texts", Signed({Piece("HEAD", Payload().Text("").U8(0).Text("").U8(0).U8(0).Text(""))}),
       Status::kUnfinished, "", 0},
      {"closing checksums of no copy", Signed({kHead, Piece("DONE", DoneFields(0))}), Status::kComplete, "", 0},

      // The signature.
      {"an empty file", {}, Status::kCutShort, "it ends inside its signature", 0},
      {"part of the signature", Bytes{'K', 'V', 'X'}, Status::kCutShort, "it ends inside its signature", 0},
      {"another signature", WithByte(Signed({kHead}), 7, '2'), Status::kForeign, "it is not a korvex undo file", 0},
      {"part of another signature", Bytes{'K', 'V', 'Y'}, Status::kForeign, "it is not a korvex undo file", 0},

      // The framing of a piece.
      {"an unknown first piece", Signed({Piece("HEAP", HeadFields())}), Status::kDamaged,
       "an unknown piece follows its signature", 0},
      {"an unknown piece after a copy", Signed({kHead, kFileA, Piece("file", Payload()), kDone2}), Status::kDamaged,
       "an unknown piece follows the copy of C:A.QDF", 1},
      {"a length past the end", WithByte(Signed({kHead, kFileA}), 8 + kHead.size() + 4 + 7, 1), Status::kCutShort,
       "it ends inside the piece after its head", 0},
      {"a length one past the end", WithByte(Signed({kHead}), 8 + 4, static_cast<std::uint8_t>(kHead[4] + 1)),
       Status::kCutShort, "it ends inside the piece after its signature", 0},
      {"a length one short, so its checksum is read from the payload",
       WithByte(Signed({kHead, kFileA}), 8 + 4, static_cast<std::uint8_t>(kHead[4] - 1)), Status::kDamaged,
       "the piece after its signature fails its checksum", 0},
      {"a byte of a middle piece changed", WithByte(Signed({kHead, kFileA, kDone2}), 8 + kHead.size() + 20, 'Z'),
       Status::kDamaged, "the piece after its head fails its checksum", 0},
      {"a byte of the last piece changed", WithByte(Signed({kHead, kFileA}), 8 + kHead.size() + 20, 'Z'),
       Status::kCutShort, "its last piece, after its head, is torn", 0},
      {"the last byte of the last checksum changed",
       WithByte(Signed({kHead}), 8 + kHead.size() - 1, static_cast<std::uint8_t>(kHead.back() ^ 1)), Status::kCutShort,
       "its last piece, after its signature, is torn", 0},
      {"bytes after the closing checksums", Signed({kHead, kFileA, kFileB, kDone2, kHead}), Status::kDamaged,
       "bytes follow its closing checksums", 2},
      {"one byte after the closing checksums", Signed({kHead, Piece("DONE", DoneFields(0)), Bytes{0}}),
       Status::kDamaged, "bytes follow its closing checksums", 0},

      // The head.
      {"a second head", Signed({kHead, kFileA, kHead}), Status::kDamaged, "it has a second head", 1},
      {"a head without its lock directory", Signed({Piece("HEAD", HeadFields().Cut(12))}), Status::kDamaged,
       "its head does not read", 0},
      {"a head with a byte behind its fields", Signed({Piece("HEAD", HeadFields().U8(0))}), Status::kDamaged,
       "its head does not read", 0},
      {"a head whose text is longer than the piece", Signed({Piece("HEAD", Payload().Int(200, 2).Raw(kSmall))}),
       Status::kDamaged, "its head does not read", 0},
      {"an empty head", Signed({Piece("HEAD", Payload())}), Status::kDamaged, "its head does not read", 0},

      // A copy.
      {"a copy before any head", Signed({kFileA}), Status::kDamaged, "the copy after its signature does not read", 0},
      {"a first copy numbered 1", Signed({kHead, kFileB}), Status::kDamaged, "the copy after its head does not read",
       0},
      {"a second copy numbered 0", Signed({kHead, kFileA, kFileA}), Status::kDamaged,
       "the copy after the copy of C:A.QDF does not read", 1},
      {"a copy whose fields stop before its size",
       Signed({kHead, Piece("FILE", Payload().U32(0).Text("C:A").Text("/a").U8(1))}), Status::kDamaged,
       "the copy after its head does not read", 0},
      {"a copy whose path is longer than the piece",
       Signed({kHead, Piece("FILE", Payload().U32(0).Text("C:A").Int(90, 2))}), Status::kDamaged,
       "the copy after its head does not read", 0},
      {"a copy one byte longer than its size",
       Signed({kHead, Piece("FILE", Payload().U32(0).Text("C:A").Text("/a").U8(1).U64(2).Raw(kSmall))}),
       Status::kDamaged, "the copy after its head does not read", 0},
      {"a copy one byte shorter than its size",
       Signed({kHead, Piece("FILE", Payload().U32(0).Text("C:A").Text("/a").U8(1).U64(4).Raw(kSmall))}),
       Status::kDamaged, "the copy after its head does not read", 0},
      {"a copy of negative size",
       Signed({kHead,
               Piece("FILE", Payload().U32(0).Text("C:A").Text("/a").U8(1).U64(static_cast<std::uint64_t>(negative)))}),
       Status::kDamaged, "the copy after its head does not read", 0},
      {"a copy with no path", Signed({kHead, Piece("FILE", FileFields(0, "C:A.QDF", "", kSmall))}), Status::kDamaged,
       "the copy after its head does not read", 0},
      {"a copy with a relative path", Signed({kHead, Piece("FILE", FileFields(0, "C:A.QDF", "srv/A.QDF", kSmall))}),
       Status::kDamaged, "the copy after its head does not read", 0},
      {"content for a file that did not exist",
       Signed({kHead, Piece("FILE", Payload().U32(0).Text("C:A").Text("/a").U8(0).U64(3).Raw(kSmall))}),
       Status::kDamaged, "the copy after its head does not read", 0},

      // The closing checksums.
      {"closing checksums of one copy too many", Signed({kHead, kFileA, Piece("DONE", DoneFields(2))}),
       Status::kDamaged, "its closing checksums do not agree with its copies", 1},
      {"closing checksums of one copy too few", Signed({kHead, kFileA, kFileB, Piece("DONE", DoneFields(1))}),
       Status::kDamaged, "its closing checksums do not agree with its copies", 2},
      {"closing checksums without their count", Signed({kHead, Piece("DONE", Payload().Int(0, 3))}), Status::kDamaged,
       "its closing checksums do not agree with its copies", 0},
      {"closing checksums without the exit code", Signed({kHead, kFileA, kFileB, Piece("DONE", DoneFields(2).Cut(4))}),
       Status::kDamaged, "its closing checksums do not read", 2},
      {"closing checksums without the last state", Signed({kHead, kFileA, kFileB, Piece("DONE", DoneFields(2).Cut(9))}),
       Status::kDamaged, "its closing checksums do not read", 2},
      {"closing checksums with a byte behind", Signed({kHead, kFileA, kFileB, Piece("DONE", DoneFields(2).U8(0))}),
       Status::kDamaged, "its closing checksums do not read", 2},
      {"closing checksums before the head", Signed({Piece("DONE", DoneFields(0))}), Status::kComplete, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = ReadBytes(c.bytes);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.problem, c.problem);
    // Copies read before the refusal stay in the contents; the refused one is not counted.
    EXPECT_EQ(r.contents.files.size(), c.files);
  }
}

// Cut after any byte, a whole undo file is cut short inside a piece, or
// unfinished at the boundary of two, with the copies before the cut.
TEST(ReadUndoFile, CutShortAtEveryByteSaysWhereItEnds) {
  const std::vector<Bytes> pieces = {kHead, kFileA, kFileB, kDone2};
  const Bytes whole = Signed({kHead, kFileA, kFileB, kDone2});
  // Indexed by the number of whole pieces before the cut, 0 to 3, so it needs one entry for each
  // piece in the file.
  const char* const after[] = {"after its signature", "after its head", "after the copy of C:A.QDF",
                               "after the copy of C:B.QDF"};
  // Boundaries between pieces, starting behind the signature: 8, 66, 126, 183 and 233.
  std::vector<std::size_t> ends = {8};
  for (const Bytes& p : pieces) ends.push_back(ends.back() + p.size());
  ASSERT_EQ(ends.back(), whole.size());
  // Stops short of the full 233 bytes, which would read as kComplete.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " of " + std::to_string(whole.size()) + " bytes");
    const Read r = ReadBytes(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    // Handled apart, because below byte 8 no boundary has been reached and the subtraction of 1
    // further down would wrap.
    if (cut < 8) {
      EXPECT_EQ(r.status, Status::kCutShort);
      EXPECT_EQ(r.problem, "it ends inside its signature");
      continue;
    }
    // The pieces whole before the cut.
    const std::size_t whole_pieces =
        static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin()) - 1;
    // At cut 70 the first boundary above is 126, at index 2, so one piece is whole: the head. A
    // cut at 66 gives the same count, as upper_bound skips a boundary equal to the cut.
    EXPECT_EQ(r.contents.has_head, whole_pieces >= 1);
    // The head is not a copy: 0 or 1 whole pieces give no copies, 2 give one and 3 give two.
    EXPECT_EQ(r.contents.files.size(), std::clamp<std::size_t>(whole_pieces, 1, 3) - 1);
    if (cut == ends[whole_pieces]) {
      EXPECT_EQ(r.status, Status::kUnfinished);
      EXPECT_EQ(r.problem, "");
    } else {
      EXPECT_EQ(r.status, Status::kCutShort);
      EXPECT_EQ(r.problem, std::string("it ends inside the piece ") + after[whole_pieces]);
    }
  }
}

}  // namespace
}  // namespace korvex::dos
