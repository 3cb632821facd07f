// The key parser over any byte stream: it always makes progress once no more
// bytes follow, never uses more bytes than it was given, and gives a key
// without a character only with a scan code.
#include <cstdint>
#include <span>

#include "console/key_parser.h"
#include "fuzz/fuzz_session.h"

using korvex::console::ParsedKey;
using korvex::console::ParseKey;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> rest(data, size);
  // The first byte splits the stream, so the parser also sees sequences that
  // arrive in two reads.
  const std::size_t split = size > 0 ? data[0] % (size + 1) : 0;
  std::size_t offered = split;
  while (!rest.empty()) {
    const bool final = offered >= rest.size();
    const std::span<const std::uint8_t> seen = rest.first(final ? rest.size() : offered);
    ParsedKey key;
    const std::size_t used = ParseKey(seen, final, key);
    KORVEX_FUZZ_EXPECT(used <= seen.size());
    if (final) KORVEX_FUZZ_EXPECT(used > 0);
    if (used == 0) {
      offered = rest.size();  // the rest of the bytes arrive
      continue;
    }
    if (key.kind == ParsedKey::kKey && key.key.ch == 0) KORVEX_FUZZ_EXPECT(key.key.scan != 0);
    rest = rest.subspan(used);
    offered = offered > used ? offered - used : 0;
  }
  return 0;
}
