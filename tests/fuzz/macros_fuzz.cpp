// Any AutoExecute file, loaded with F8 at the first question of mode N, and
// any keys typed after it (the input's second section, fuzz_files.h: a 0
// byte and the next byte are a key without a character and its scan code),
// over a small month of damaged notes. The run ends normally, or as
// Ctrl+Break does when the keys run out while the job waits; the month's
// notes are either as they were or exactly what the pass makes of them; no
// file is changed apart from the note file, and none is created but the
// report file TEXT.MX, which the keys may ask for with Alt+F. A DOS command
// typed at Alt+D is refused: no fuzzed key starts a program.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "common/run_time_stop.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_session.h"
#include "shell/program.h"
#include "support/note_month_files.h"
#include "support/repair_models.h"
#include "support/settings_file.h"
#include "ui/output_destination.h"

using namespace korvex;

namespace {

constexpr std::uint8_t kScanF8 = 66;
constexpr std::string_view kMacroFile = "K.MAC";
constexpr std::string_view kNoteFile = "MAR91NOT.QDF";
constexpr std::string_view kReportFile = "TEXT.MX";

// Notes 1 to 3 in use, with links to the three portions, past them and
// negative; note 5 is in use but beyond the end of the note file.
test::NoteMonthFiles Month() {
  test::NoteMonthFiles m(4, 3);
  m.Note(1, {1, 4, 3}).Note(2, {-1, 0, 2}).Note(3, {3, 3, 9}).Entry(5, 1);
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzSession f;
  test::SettingsFile{}.WriteTo(f.dir);
  const test::NoteMonthFiles month = Month();
  month.WriteTo(f.dir, "MAR91");
  const auto sections = fuzz::Sections(std::span(data, size));
  f.dir.Write(kMacroFile, test::Bytes(sections[0].begin(), sections[0].end()));
  const fuzz::Snapshot before = fuzz::SnapshotOf(f.dir);
  f.keys.Press(kScanF8).Type(std::string(kMacroFile) + "\r");
  if (sections.size() > 1) {
    const auto keys = sections[1];
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == 0 && i + 1 < keys.size())
        f.keys.Press(keys[++i]);
      else
        f.keys.Type(std::string(1, static_cast<char>(keys[i])));
    }
  }
  try {
    ProgramEntry(f.s, 'N');
  } catch (const RunTimeStop& e) {
    std::fprintf(stderr, "Runtime error %d\n", e.code);
    KORVEX_FUZZ_EXPECT(!"a run-time stop");
  } catch (const ProgramEnd& end) {
    KORVEX_FUZZ_EXPECT(end.exit_code == 255);
  }
  EndReportOutput(f.s);

  fuzz::Snapshot after = fuzz::SnapshotOf(f.dir);
  after.erase(std::string(kReportFile));
  const std::string_view note_file[] = {kNoteFile};
  KORVEX_FUZZ_EXPECT(fuzz::SameApartFrom(before, after, note_file));
  const fuzz::Bytes& now = *fuzz::FileIn(after, kNoteFile);
  KORVEX_FUZZ_EXPECT(now == month.note || now == test::RepairedNoteFile(month.note, month.index, 3));
  return 0;
}
