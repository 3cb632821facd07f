// Mode C: the most clients the sort takes, with names that make the
// insertion do its most work, and a typical list of a few hundred.
#include <array>
#include <cstdint>
#include <string>

#include "harness.h"
#include "support/client_list.h"

namespace korvex::bench {

namespace {

// 3999 clients whose keys are all the same seven characters: every key is
// compared with every slot in use, over its whole length, and placed behind
// them all. The names differ behind the key.
test::ClientList LongestInsertion() {
  test::ClientList list;
  for (int k = 0; k < 3999; ++k) list.Add("C" + std::to_string(k), "SMITHSON, CLIENT " + std::to_string(k));
  return list;
}

// A few hundred clients in no order, of a few dozen surnames, some of them
// sharing a beginning, and now and then a name that begins with a digit.
test::ClientList Typical(int clients) {
  static constexpr std::array<const char*, 24> kSurnames = {
      "Miller", "Mills",  "Schmidt", "Smith",  "Smithers", "Jones", "Johnson", "Johnston",
      "Brown",  "Browne", "Taylor",  "Wilson", "Walker",   "White", "Harris",  "Martin",
      "Clarke", "Clark",  "Lewis",   "Young",  "Hall",     "Allen", "King",    "Wright"};
  static constexpr std::array<const char*, 8> kFirst = {"Anne", "Bob", "Carl", "Dora", "Eve", "Fritz", "Gina", "Hal"};
  test::ClientList list;
  std::uint32_t seed = 12345;
  for (int k = 0; k < clients; ++k) {
    seed = seed * 1103515245u + 12345u;
    const std::uint32_t v = seed >> 8;
    std::string name =
        k % 37 == 0 ? std::to_string(v % 100) + " Trading" : std::string(kSurnames[v % kSurnames.size()]);
    name += std::string(", ") + kFirst[(v / 24) % kFirst.size()];
    list.Add("K" + std::to_string(v % 9000), name);
  }
  return list;
}

void WriteList(const test::TempDir& dir, const test::ClientList& list) {
  dir.Write(test::kClientFile, list.File());
  dir.Write(test::kClientIndexFile, list.Index());
}

const bool added = AddJobCase({.name = "C/largest",
                               .mode = 'C',
                               .keys = "",
                               .build = [](const test::TempDir& dir) { WriteList(dir, LongestInsertion()); }}) &&
                   AddJobCase({.name = "C/typical", .mode = 'C', .keys = "", .build = [](const test::TempDir& dir) {
                                 WriteList(dir, Typical(300));
                               }});

}  // namespace

}  // namespace korvex::bench
