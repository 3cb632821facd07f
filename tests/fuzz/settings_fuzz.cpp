// A run over any settings file: it ends with a normal end, the missing-file
// end or a run-time stop, and writes no file into the data directory.
#include <cstdint>

#include "common/run_time_stop.h"
#include "fuzz/fuzz_session.h"
#include "shell/program.h"

using namespace korvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzSession f;
  f.dir.Write("Q-D-RATE.DAT", test::Bytes(data, data + size));
  f.keys.Type("nn");  // a job that asks is refused
  try {
    ProgramEntry(f.s, ' ');
  } catch (const RunTimeStop& stop) {
    KORVEX_FUZZ_EXPECT(stop.code != 0);
  } catch (const ProgramEnd&) {
  }
  KORVEX_FUZZ_EXPECT(f.dir.Names() == std::vector<std::string>{"Q-D-RATE.DAT"});
  return 0;
}
