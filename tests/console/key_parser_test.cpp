#include "console/key_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex::console {
namespace {

// Parses the whole of bytes, as if no more bytes followed, into keys; a break
// is shown as the key {3, 3}.
std::vector<Key> Keys(std::string_view bytes) {
  std::vector<Key> keys;
  std::size_t at = 0;
  while (at < bytes.size()) {
    ParsedKey k;
    const auto rest = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, bytes.size() - at);
    std::size_t used = ParseKey(rest, false, k);
    if (used == 0) used = ParseKey(rest, true, k);
    if (used == 0) break;
    if (k.kind == ParsedKey::kKey) keys.push_back(k.key);
    if (k.kind == ParsedKey::kBreak) keys.push_back({3, 3});
    at += used;
  }
  return keys;
}

Key Ch(std::uint8_t c) { return {c, 0}; }
Key Sc(std::uint8_t s) { return {0, s}; }

struct Case {
  const char* bytes;
  std::vector<Key> keys;
};

TEST(KeyParser, SequencesGiveDosKeys) {
  const Case cases[] = {
      // Function keys as xterm, tmux/screen and the Linux console send them.
      {"\x1bOP", {Sc(59)}},
      {"\x1b[11~", {Sc(59)}},
      {"\x1b[[A", {Sc(59)}},
      {"\x1bOQ", {Sc(60)}},
      {"\x1b[[B", {Sc(60)}},
      {"\x1bOR", {Sc(61)}},
      {"\x1bOS", {Sc(62)}},
      {"\x1b[15~", {Sc(63)}},
      {"\x1b[[E", {Sc(63)}},
      {"\x1b[17~", {Sc(64)}},
      {"\x1b[18~", {Sc(65)}},
      {"\x1b[19~", {Sc(66)}},
      {"\x1b[20~", {Sc(67)}},
      {"\x1b[21~", {Sc(68)}},
      // Alt+F1 with xterm's modifier parameter, both forms.
      {"\x1b[1;3P", {Sc(104)}},
      {"\x1b[11;3~", {Sc(104)}},
      {"\x1bO3P", {Sc(104)}},
      {"\x1b[1;2P", {Sc(84)}},
      {"\x1b[1;5P", {Sc(94)}},
      {"\x1b[21;3~", {Sc(113)}},
      // Cursor keys in normal and application mode.
      {"\x1b[A", {Sc(72)}},
      {"\x1bOA", {Sc(72)}},
      {"\x1b[B", {Sc(80)}},
      {"\x1b[C", {Sc(77)}},
      {"\x1b[D", {Sc(75)}},
      {"\x1bOD", {Sc(75)}},
      {"\x1b[1;5D", {Sc(115)}},
      {"\x1b[1;3A", {Sc(152)}},
      {"\x1b[H", {Sc(71)}},
      {"\x1bOH", {Sc(71)}},
      {"\x1b[1~", {Sc(71)}},
      {"\x1b[7~", {Sc(71)}},
      {"\x1b[F", {Sc(79)}},
      {"\x1b[4~", {Sc(79)}},
      {"\x1b[8~", {Sc(79)}},
      {"\x1b[5~", {Sc(73)}},
      {"\x1b[6~", {Sc(81)}},
      {"\x1b[2~", {Sc(82)}},
      {"\x1b[3~", {Sc(83)}},
      // Alt with letters and digits.
      {"\x1b"
       "a",
       {Sc(30)}},
      {"\x1b"
       "A",
       {Sc(30)}},
      {"\x1b"
       "d",
       {Sc(32)}},
      {"\x1b"
       "f",
       {Sc(33)}},
      {"\x1b"
       "p",
       {Sc(25)}},
      {"\x1b"
       "x",
       {Sc(45)}},
      {"\x1b"
       "e",
       {Sc(18)}},
      {"\x1b"
       "i",
       {Sc(23)}},
      {"\x1bO", {Sc(24)}},
      {"\x1b"
       "1",
       {Sc(120)}},
      {"\x1b"
       "0",
       {Sc(129)}},
      // Plain keys.
      {"\r", {Ch(13)}},
      {"\x1b", {Ch(27)}},
      {"\x7f", {Ch(8)}},
      {"\x08", {Ch(8)}},
      {"\t", {Ch(9)}},
      {"\x06", {Ch(6)}},
      {"\x1c", {Ch(28)}},
      {"\x16", {Ch(22)}},
      {"y", {Ch('y')}},
      {"\x1b[Z", {Sc(15)}},
      // Typed UTF-8 becomes CP437; characters it lacks are dropped.
      {"\xc3\xa9", {Ch(130)}},
      {"\xe2\x94\x80", {Ch(196)}},
      {"\xe2\x82\xac", {}},
      {"\xff", {}},
      // Ctrl+C is Ctrl+Break.
      {"\x03", {{3, 3}}},
      // Keys without a code are consumed whole and never misread.
      {"\x1b[1;3Ay", {Sc(152), Ch('y')}},
      {"\x1b[200~x", {Ch('x')}},
      {"\x1b[?1;2cA", {Ch('A')}},
      {"\x1b[1;6P", {}},
      {"\x1b[99~", {}},
      {"\x1b[I", {}},
      {"\x1bOx", {}},
      {"\x1b,", {}},
      {"\x1b\xc3\xa9", {}},
      // Several keys in one read.
      {"yn\x1b[A\r", {Ch('y'), Ch('n'), Sc(72), Ch(13)}},
      {"\x1b\x1b[A", {Ch(27), Sc(72)}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Keys(c.bytes), c.keys) << "bytes: " << ::testing::PrintToString(std::string(c.bytes));
}

TEST(KeyParser, WaitsForTheRestOfASequence) {
  struct Partial {
    const char* bytes;
  } partials[] = {{"\x1b"}, {"\x1b["}, {"\x1b[1"}, {"\x1b[1;3"}, {"\x1bO"}, {"\x1b[["}, {"\xe2\x94"}};
  for (const Partial& p : partials) {
    ParsedKey k;
    const std::string_view b = p.bytes;
    EXPECT_EQ(ParseKey(std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()), false, k), 0u)
        << ::testing::PrintToString(std::string(b));
  }
}

TEST(KeyParser, AnUnfinishedSequenceAtTheEscDelayIsEscFollowedByItsRest) {
  EXPECT_EQ(Keys("\x1b["), (std::vector<Key>{Ch(27), Ch('[')}));
}

}  // namespace
}  // namespace korvex::console
