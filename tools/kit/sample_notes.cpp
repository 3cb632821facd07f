// The sample's notes of one month: notes with sound links to their portions
// and, in the damaged month, the table of broken links planted among them.
#include <numeric>

#include "common/bytes.h"
#include "dates/date_text.h"
#include "kit/sample_build.h"
#include "notes/note_files.h"

namespace korvex::kit::sample {

namespace {

struct NoteBuild {
  std::vector<std::uint8_t> Notes, Index, Portions;
  int PortionCount = 0;
  std::vector<int> Order;  // the notes in the order the damage takes them
  std::size_t Next = 0;

  int Take() { return Order[Next++]; }
  void Portion(int n, int k, std::int16_t v) { SetInt16(RecordOf(Notes, kNoteRecordSize, n), PortionLinkOffset(k), v); }
};

using Row = DamageRow<NoteBuild>;

// Slots 12 to 17 are empty in every sound note. A planting draws the link's
// value before its slot: the sample's bytes depend on that order.
int EmptySlot(Random& rnd) { return rnd.Between(12, 17); }

Planted PortionPastEnd(Random& rnd, NoteBuild& b, const Row& row, int) {
  const int n = b.Take();
  const auto v = static_cast<std::int16_t>(b.PortionCount + 1 + rnd.Below(30));
  const int k = EmptySlot(rnd);
  b.Portion(n, k, v);
  return BrokenLinkAt({n, "portion", k, v, row.problem});
}

Planted PortionNegative(Random& rnd, NoteBuild& b, const Row& row, int) {
  const int n = b.Take();
  const auto v = static_cast<std::int16_t>(-rnd.Between(1, b.PortionCount));
  const int k = EmptySlot(rnd);
  b.Portion(n, k, v);
  return BrokenLinkAt({n, "portion", k, v, row.problem});
}

// A note that the index marks as not in use is never tested.
Planted NotInUse(Random&, NoteBuild& b, const Row&, int) {
  const int n = b.Take();
  b.Portion(n, kPortionLinkCount, static_cast<std::int16_t>(b.PortionCount + 2));
  SetInt16(b.Index, NoteIndexEntryOffset(n), 0);
  return {};
}

using C = ProblemCode;
constexpr Row kNoteDamage[] = {
    {"portion-past-end", C::kNoPortion, "a portion link past the end of the portion file", 4, PortionPastEnd},
    {"portion-negative", C::kNoPortion, "a negative portion link", 2, PortionNegative},
    {"not-in-use", C::kNone, "a note the index marks as free holds a broken link: nothing is reported", 1, NotInUse},
};

// The notes' own text and the sound links: one to five portions for a
// little more than half of the notes.
void BuildSoundNotes(Random& rnd, NoteBuild& b, bool damaged) {
  const int notes = damaged ? rnd.Between(150, 240) : rnd.Between(60, 120);
  b.Notes.assign(static_cast<std::size_t>(notes + 1) * kNoteRecordSize, 0);
  b.Index.assign(kNoteIndexSize, 0);
  b.Order.resize(static_cast<std::size_t>(notes));
  std::iota(b.Order.begin(), b.Order.end(), 1);
  for (int n = 1; n <= notes; ++n) {
    auto note = RecordOf(b.Notes, kNoteRecordSize, n);
    PutText<100>(note, kNoteContentOffset, rnd.Pick(kNoteTexts));
    SetInt16(b.Index, NoteIndexEntryOffset(n), static_cast<std::int16_t>(rnd.Between(1, 28)));
    if (!rnd.Chance(55)) continue;
    for (int k = 1, c = rnd.Between(1, 5); k <= c; ++k) b.Portion(n, k, static_cast<std::int16_t>(++b.PortionCount));
  }
  // A portion record is a portion's own text, whole.
  b.Portions.assign(static_cast<std::size_t>(b.PortionCount) * kNotePortionSize, ' ');
  for (int r = 0; r < b.PortionCount; ++r)
    PutText<79>(RecordOf(b.Portions, kNotePortionSize, r), 0, rnd.Pick(kNoteTexts));
}

}  // namespace

dos::IoResult WriteNoteSample(dos::Dos& dos, Random& rnd, const SampleMonth& month, bool damaged,
                              std::vector<PlantedDamage>& damage) {
  NoteBuild b;
  BuildSoundNotes(rnd, b, damaged);
  const NoteFileNames names = NoteFileNamesOf(kDrive, MonthNameOf(month.Month), YearTextOf(month.YearIndex).view());
  if (damaged) {
    rnd.Shuffle(b.Order);
    PlantAll(kNoteDamage, rnd, b, damage, [&](const Row& row, const Planted& p) {
      PlantedDamage d{std::string(row.kind), "Notes " + month.Text(), std::string(row.why), {}, {}, {}};
      for (const PlantedLink& l : p.found)
        d.Findings.push_back(BrokenLink(l.record, std::string(l.slot), l.number, l.value, 1, kPortionRuleName,
                                        l.problem, names.PortionFile.view(), b.PortionCount));
      return d;
    });
  }
  RecordWriter w(dos);
  w.Write(names.NoteFile.view(), kNoteRecordSize, b.Notes);
  w.Write(names.NoteIndex.view(), kNoteIndexSize, b.Index);
  w.Write(names.PortionFile.view(), kNotePortionSize, b.Portions);
  return w.First();
}

}  // namespace korvex::kit::sample
