#include "clients/sort_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace korvex {
namespace {

// The entry of a name that begins with letter and an ordinary code.
std::int16_t EntryFor(char letter) { return static_cast<std::int16_t>(102 * 32 + (letter - 64)); }

TEST(ClientKey, TheNameFromTheInitialThatTheEntryGivesBack) {
  struct Case {
    std::int16_t entry;
    std::string name;
    std::string key;
  } cases[] = {
      {EntryFor('S'), "SMITH, JANE", "SMITH, "},  // the first 7 characters
      {EntryFor('S'), "smith, john", "SMITH, "},  // upper-cased
      {EntryFor('A'), "Al", "AL"},
      {32, "1st Bank", "@"},  // below 64: the at sign alone
      {32, " Blank", "@"},
      {32, "", "@"},                      // an empty name
      {8960, "", "@"},                    // a replaced record
      {32, "9@home.example", "@HOME.E"},  // unless the name holds one
      {-30975, "adams", "!"},             // d = -31: the exclamation mark
      {-30975, "adams! inc", "! INC"},
      {EntryFor('B'), "Abbott", "BBOTT"},                     // an initial further in: from there on
      {EntryFor('Q'), "Adams", "Q"},                          // not in the name: the initial alone
      {static_cast<std::int16_t>(-32 * 5 - 2), "A>b", ">B"},  // d = -2: code 62
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClientKey(c.entry, FixedText<30>(c.name)).view(), c.key) << c.entry << " " << c.name;
  }
}

struct Tables {
  std::unique_ptr<WorkTables> t = std::make_unique<WorkTables>();
  Tables() {
    t->SortKeys.fill(SortKey());
    t->SortOrder.fill(0);
  }
  // Inserts the keys as records 1, 2, ... and gives the record numbers in
  // sorted order.
  std::vector<int> Sort(const std::vector<std::string>& keys) {
    for (std::size_t k = 0; k < keys.size(); ++k) InsertKey(*t, SortKey(keys[k]), static_cast<int>(k + 1));
    std::vector<int> order;
    for (std::size_t j = 0; j < t->SortOrder.size() && t->SortOrder[j] != 0; ++j) order.push_back(t->SortOrder[j] - 1);
    return order;
  }
};

TEST(InsertKey, TheOrderAndItsTieBreaks) {
  struct Case {
    std::vector<std::string> keys;
    std::vector<int> order;
  } cases[] = {
      {{"B", "A", "C", "A"}, {2, 4, 1, 3}},  // equal keys keep their file order
      {{"AB", "A", "AA"}, {3, 1, 2}},        // AA, AB, A: a key that another begins goes after it
      {{"A", "AB"}, {1, 2}},                 // and the later one goes last, whichever is shorter
      {{"AB", "A"}, {1, 2}},
      {{"SMITH, ", "SMITH, "}, {1, 2}},
      {{"CARTER", "ADAMS", "BAKER"}, {2, 3, 1}},
      {{"Z", "@", "A", "@"}, {2, 4, 3, 1}},  // at-sign keys before the letters, in file order
      {{"a", "B"}, {2, 1}},                  // byte values, not a national collation
      {{"\x80", "Z", "!"}, {3, 2, 1}},       // bytes above 127 come last
  };
  for (const Case& c : cases) {
    Tables t;
    EXPECT_EQ(t.Sort(c.keys), c.order) << ::testing::PrintToString(c.keys);
  }
}

TEST(InsertKey, APlacementMovesBothTablesUpAndSlot4000IsLost) {
  Tables t;
  // Equal keys go behind each other: slots 1 to 3999 in file order.
  t.Sort(std::vector<std::string>(3999, "M"));
  const auto& order = t.t->SortOrder;
  EXPECT_EQ(order[3998], 3999 + 1);
  EXPECT_EQ(order[3999], 0);
  InsertKey(*t.t, SortKey("A"), 4000);
  EXPECT_EQ(order[0], 4000 + 1);
  EXPECT_EQ(order[1], 1 + 1);
  EXPECT_EQ(order[3999], 3999 + 1);  // what slot 3999 held
  EXPECT_EQ(t.t->SortKeys[3999].view(), "M");
  InsertKey(*t.t, SortKey("B"), 4001);
  EXPECT_EQ(order[1], 4001 + 1);
  EXPECT_EQ(order[3999], 3998 + 1);  // record 3999 fell off the end
}

// The placement slot by slot over all 4000 slots, each stored key compared
// character by character: the order InsertKey must keep, byte for byte.
struct SlotBySlot {
  std::array<SortKey, kSortSlots> keys{};
  std::array<std::int16_t, kSortSlots> order{};

  static bool GoesBefore(std::string_view key, std::string_view stored) {
    for (std::size_t i = 0; i < std::min(key.size(), stored.size()); ++i) {
      const auto a = static_cast<std::uint8_t>(key[i]), b = static_cast<std::uint8_t>(stored[i]);
      if (a != b) return a < b;
    }
    return false;
  }
  void Insert(const SortKey& key, int r) {
    for (std::size_t j = 0; j + 1 < kSortSlots; ++j) {
      if (order[j] != 0 && !GoesBefore(key.view(), keys[j].view())) continue;
      std::copy_backward(keys.begin() + static_cast<std::ptrdiff_t>(j), keys.end() - 1, keys.end());
      std::copy_backward(order.begin() + static_cast<std::ptrdiff_t>(j), order.end() - 1, order.end());
      keys[j] = key;
      order[j] = static_cast<std::int16_t>(r + 1);
      return;
    }
  }
};

TEST(InsertKey, PlacesRandomKeysWhereTheSlotBySlotPlacementDoes) {
  // Few characters, among them bytes 0 and above 127, and lengths from 0, so
  // that most keys tie with or begin others; more keys than slots, so that
  // slot 4000 overflows and keys go unplaced. With one character every key
  // goes behind all the others: once slot 3999 is used, none is placed.
  struct Run {
    unsigned seed;
    std::string alphabet;
    std::size_t max_length;
  } runs[] = {
      {1, std::string("AB\0\xff", 4), 3},
      {2, std::string("AB\0\xff", 4), 7},
      {3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 7},
      {4, "A", 2},
  };
  for (const Run& run : runs) {
    std::mt19937 random(run.seed);
    Tables t;
    SlotBySlot reference;
    for (int r = 1; r <= 4600; ++r) {
      std::string key(random() % (run.max_length + 1), ' ');
      for (char& c : key) c = run.alphabet[random() % run.alphabet.size()];
      InsertKey(*t.t, SortKey(key), r);
      reference.Insert(SortKey(key), r);
      if (r % 97 != 0 && (r < 3995 || r > 4005) && r != 4600) continue;
      ASSERT_EQ(t.t->SortOrder, reference.order) << "seed " << run.seed << " after record " << r;
      for (std::size_t j = 0; j < kSortSlots; ++j)
        ASSERT_EQ(t.t->SortKeys[j].view(), reference.keys[j].view()) << "seed " << run.seed << " slot " << j + 1;
    }
  }
}

}  // namespace
}  // namespace korvex
