// Rule strings against a reading of the notation written here, apart from the
// parser: neighbourhood shapes are recognised on the ring of eight neighbours
// (a quarter turn moves every neighbour two places round, a mirror reverses
// the ring), and every table is checked in all 32,768 entries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/window_layout.h"
#include "core/world.h"
#include "io/rule_table_file.h"
#include "rules/rule_string.h"

namespace tablife {
namespace {

// The ring, clockwise from north: N NE E SE S SW W NW, as (row, column) in a
// 3 x 3 block.
constexpr std::array<std::array<int, 2>, 8> Ring = {{{0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}}};
// Each name is the index of the same neighbour in Ring and its bit in a ring mask, so the two
// orders must stay in step: ExpectedEntry sets bits by Ring index, Shapes by these names. South is
// 4, and RingMask({RS}) is 16.
enum { RN, RNE, RE, RSE, RS, RSW, RW, RNW };

unsigned RingMask(std::initializer_list<int> places) {
  unsigned m = 0;
  for (int p : places) m |= 1u << p;
  return m;
}

// Brings a mask to the smallest of its eight turned and mirrored images, so two masks are one
// shape exactly when their results are equal. A lone southeast corner, 8, turns through 32, 128
// and 2 and gives 2; a lone south edge, 16, turns through 64, 1 and 4 and gives 1.
unsigned Canonical(unsigned ring) {
  unsigned best = 0xFFFF;
  for (int mirror = 0; mirror < 2; ++mirror) {
    unsigned r = ring;
    // The mirror keeps north and south in place and swaps place i with 8 - i, so northeast (1)
    // trades with northwest (7). The remainder keeps north at 0 instead of sending it to bit 8.
    if (mirror) {
      r = 0;
      for (int i = 0; i < 8; ++i)
        if (ring & (1u << i)) r |= 1u << ((8 - i) % 8);
    }
    // Two places round the ring is a quarter turn, so the two bits shifted out at the top come
    // back at the bottom. Four turns cover the rotations of this image.
    for (int turn = 0; turn < 4; ++turn) {
      best = std::min(best, r);
      r = ((r << 2) | (r >> 6)) & 0xFF;
    }
  }
  return best;
}

// The shapes of counts 1 to 4, one picture each.
const std::map<int, std::map<char, unsigned>>& Shapes() {
  // Any one orientation serves as the picture, since Letter compares canonical forms. Counts 5 to
  // 7 have no pictures here because Letter looks them up through their dead neighbours.
  static const std::map<int, std::map<char, unsigned>> shapes = {
      {1, {{'c', RingMask({RSE})}, {'e', RingMask({RS})}}},
      {2,
       {{'c', RingMask({RSW, RSE})}, {'e', RingMask({RE, RS})}, {'a', RingMask({RS, RSE})},
        {'i', RingMask({RW, RE})}, {'k', RingMask({RW, RSE})}, {'n', RingMask({RNE, RSW})}}},
      {3,
       {{'c', RingMask({RNE, RSW, RSE})}, {'e', RingMask({RW, RE, RS})}, {'a', RingMask({RE, RS, RSE})},
        {'i', RingMask({RSW, RS, RSE})}, {'k', RingMask({RNE, RW, RS})}, {'n', RingMask({RE, RSW, RSE})},
        {'j', RingMask({RE, RSW, RS})}, {'q', RingMask({RNE, RSW, RS})}, {'r', RingMask({RW, RE, RSE})},
        {'y', RingMask({RNE, RW, RSE})}}},
      {4,
       {{'c', RingMask({RNW, RNE, RSW, RSE})}, {'e', RingMask({RN, RW, RE, RS})},
        {'a', RingMask({RE, RSW, RS, RSE})}, {'i', RingMask({RW, RE, RSW, RSE})},
        {'k', RingMask({RNE, RW, RS, RSE})}, {'n', RingMask({RNE, RSW, RS, RSE})},
        {'j', RingMask({RNE, RW, RE, RS})}, {'q', RingMask({RNE, RW, RSW, RS})},
        {'r', RingMask({RW, RE, RS, RSE})}, {'y', RingMask({RNE, RW, RSW, RSE})},
        {'t', RingMask({RNE, RW, RE, RSE})}, {'w', RingMask({RNE, RE, RSW, RS})},
        {'z', RingMask({RNE, RW, RE, RSW})}}},
  };
  return shapes;
}

// The letter of a set of live neighbours ('-' for counts 0 and 8).
char Letter(unsigned ring) {
  int count = __builtin_popcount(ring);
  if (count == 0 || count == 8) return '-';
  // Above four, a shape takes the letter of its dead neighbours. With only north dead the ring is
  // 0xFE; its complement is 1 and the count becomes 1, which matches the picture for 'e'.
  if (count > 4) {
    ring = ~ring & 0xFF;
    count = 8 - count;
  }
  for (const auto& [letter, picture] : Shapes().at(count))
    if (Canonical(picture) == Canonical(ring)) return letter;
  // Reached only if the pictures miss a shape. The failure does not end the test, and the '?'
  // returned matches no letter in the conditions.
  ADD_FAILURE() << "no letter for ring " << ring;
  return '?';
}

// For each count, the letters that qualify; "*" for all of them.
using Conditions = std::map<int, std::string>;

// The conditions are worked out by hand from the text and never parsed, which keeps the
// expectation independent of ParseRule. An exclusion is spelled out as the letters left over: 2-a
// becomes "ceikn".
struct ExpectedRule {
  const char* text;
  Conditions birth;
  Conditions survival;
};

// A count that is not listed never qualifies. The "*" is tested before any letter is sought, and
// it is the only way for counts 0 and 8 to qualify, as their letter '-' stands in no condition.
bool Qualifies(const Conditions& conditions, unsigned ring) {
  const auto it = conditions.find(__builtin_popcount(ring));
  if (it == conditions.end()) return false;
  return it->second == "*" || it->second.find(Letter(ring)) != std::string::npos;
}

// Entry k's bits as the layout defines them, straight from the window.
uint8_t ExpectedEntry(const ExpectedRule& rule, unsigned index) {
  const auto cell = [index](int row, int column) { return WindowCell(index, row, column); };
  uint8_t entry = 0;
  // One entry holds the next states of the three middle cells of the window's centre row. Their
  // neighbourhoods overlap and together span columns 0 to 4.
  for (int column = 1; column <= 3; ++column) {
    unsigned ring = 0;
    for (int i = 0; i < 8; ++i)
      if (cell(Ring[i][0], column - 1 + Ring[i][1])) ring |= 1u << i;
    // The cell's own state chooses between survival and birth and is not part of the ring. Column
    // 1 lands in bit 2 and column 3 in bit 0, so an entry where only the left cell lives is 4.
    const bool live = cell(1, column);
    if (Qualifies(live ? rule.survival : rule.birth, ring)) entry |= static_cast<uint8_t>(1u << (3 - column));
  }
  return entry;
}

// A refused string is recorded as a failure without ending the test, because gtest's ASSERT macros
// cannot be used in a function that returns a value.
std::vector<uint8_t> TableOf(const std::string& text) {
  Rule rule;
  std::string error;
  EXPECT_TRUE(ParseRule(text, &rule, &error)) << text << ": " << error;
  return BuildRuleTable(rule);
}

TEST(RuleString, EveryEntryMatchesTheRuleEvaluatedFromItsWindow) {
  // The forms mix upper and lower case, digits without letters, exclusions, and the order without
  // B and S, where survival comes first: "125/36" is born on 3 and 6.
  const ExpectedRule rules[] = {
      {"B3/S23", {{3, "*"}}, {{2, "*"}, {3, "*"}}},
      {"b36/s23", {{3, "*"}, {6, "*"}}, {{2, "*"}, {3, "*"}}},
      {"125/36", {{3, "*"}, {6, "*"}}, {{1, "*"}, {2, "*"}, {5, "*"}}},
      {"B/S", {}, {}},
      {"B2/S", {{2, "*"}}, {}},
      {"B3678/S34678", {{3, "*"}, {6, "*"}, {7, "*"}, {8, "*"}}, {{3, "*"}, {4, "*"}, {6, "*"}, {7, "*"}, {8, "*"}}},
      {"B0/S012345678", {{0, "*"}}, {{0, "*"}, {1, "*"}, {2, "*"}, {3, "*"}, {4, "*"}, {5, "*"}, {6, "*"}, {7, "*"}, {8, "*"}}},
      {"B2-a/S12", {{2, "ceikn"}}, {{1, "*"}, {2, "*"}}},
      {"B3-cnqy/S23-a4i", {{3, "aeijkr"}}, {{2, "*"}, {3, "ceijknqry"}, {4, "i"}}},
      {"B1e3jqy4e/S2c3n4kz5j6e7e", {{1, "e"}, {3, "jqy"}, {4, "e"}},
       {{2, "c"}, {3, "n"}, {4, "kz"}, {5, "j"}, {6, "e"}, {7, "e"}}},
      {"B2ek3-ai4twz5c6n7e/S1c2-i4-cj5ry6a7c8", {{2, "ek"}, {3, "ceknjqry"}, {4, "twz"}, {5, "c"}, {6, "n"}, {7, "e"}},
       {{1, "c"}, {2, "ceakn"}, {4, "eaiknqrytwz"}, {5, "ry"}, {6, "a"}, {7, "c"}, {8, "*"}}},
  };
  for (const ExpectedRule& rule : rules) {
    SCOPED_TRACE(rule.text);
    const std::vector<uint8_t> table = TableOf(rule.text);
    ASSERT_EQ(table.size(), size_t(RuleTableSize));
    int mismatches = 0;
    // Stops after five mismatches, so a rule that is wrong throughout does not bury the log in
    // thousands of failures.
    for (unsigned k = 0; k < table.size() && mismatches < 5; ++k) {
      if (table[k] != ExpectedEntry(rule, k)) {
        ++mismatches;
        ADD_FAILURE() << "entry " << k << " is " << int(table[k]) << ", expected " << int(ExpectedEntry(rule, k));
      }
    }
  }
}

TEST(RuleString, TheLettersOfEachCountSplitItsNeighbourhoodsExactly) {
  // Each count's letters, one at a time, must cover the plain count once over.
  const char* const letters[9] = {"", "ce", "ceaikn", "ceaiknjqry", "ceaiknjqrytwz", "ceaiknjqry", "ceaikn", "ce", ""};
  // Counts 0 and 8 are left out because each has a single neighbourhood and so no letters.
  for (int count = 1; count <= 7; ++count) {
    const std::string digit = std::to_string(count);
    const std::vector<uint8_t> whole = TableOf(std::string("B").append(digit).append("/S"));
    std::vector<int> covered(whole.size(), 0);
    for (const char* l = letters[count]; *l; ++l) {
      const std::vector<uint8_t> part = TableOf(std::string("B").append(digit).append(1, *l).append("/S"));
      for (size_t k = 0; k < part.size(); ++k) {
        // No letter may give a birth that the plain count does not give.
        EXPECT_EQ(part[k] & ~whole[k], 0) << "B" << count << *l << " entry " << k;
        for (int bit = 0; bit < 3; ++bit) covered[k] += (part[k] >> bit) & 1;
      }
    }
    // Compares births per entry, summed over the letters: where the plain count gives 5, two cells
    // are born, so the letters must add up to 2.
    for (size_t k = 0; k < whole.size(); ++k)
      ASSERT_EQ(covered[k], __builtin_popcount(whole[k])) << "count " << count << " entry " << k;
  }
}

// The underscore passes for the slash in the spelling with letters, while the plain "B3_S23" is
// among the refused strings below. The bounded-grid suffix is likewise accepted with this size and
// refused with 100,100.
TEST(RuleString, SpellingsOfLifeGiveOneTable) {
  const std::vector<uint8_t> life = TableOf("B3/S23");
  // Golly's MAP string for Life.
  const char* const spellings[] = {
      "MAPARYXfhZofugWaH7oaIDogBZofuhogOiAaIDogIAAgAAWaH7oaIDogGiA6ICAAIAAaIDogIAAgACAAIAAAAAAAA",
      "mapARYXfhZofugWaH7oaIDogBZofuhogOiAaIDogIAAgAAWaH7oaIDogGiA6ICAAIAAaIDogIAAgACAAIAAAAAAAA==",
      "B3aceijknqry/S2aceikn3aceijknqry",
      "S23/B3", "23/3", "b3s23", " B3 / S23 ", "B3/S23:T640,478+1", "B3_S2aceikn3",
  };
  for (const char* spelling : spellings) {
    Rule rule;
    std::string error;
    ASSERT_TRUE(ParseRule(spelling, &rule, &error)) << spelling << ": " << error;
    EXPECT_EQ(BuildRuleTable(rule), life) << spelling;
  }
  Rule rule;
  std::string error;
  ASSERT_TRUE(ParseRule("B3/S23", &rule, &error));
  // The first spelling must stay in the exact form FormatMap writes, with a capital prefix and no
  // trailing '='; the other spellings are only read.
  EXPECT_EQ(FormatMap(rule), spellings[0]);
}

TEST(RuleString, InvalidStringsNameTheOffendingCharacter) {
  // Positions count from 1 over the whole string, prefix included: in the last case MAP takes 1 to
  // 3 and ARYX 4 to 7, so the '!' is at 8. Each message is only a fragment that the error must
  // contain.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"B3/S29", "'9' at position 6"},
      {"B3/S23/2", "'/' at position 7: a second '/'"},
      {"23/3/2", "'/' at position 5: a second '/'"},
      {"3", "no 'B', 'S' or '/'"},
      {"", "empty"},
      {"B2x/S", "'x' at position 3"},
      {"B1k/S", "'k' at position 3: not a letter for count 1"},
      {"B0c/S", "'c' at position 3: count 0 takes no letters"},
      {"B2a-c/S", "'-' at position 4"},
      {"B3/S2-3", "'3' at position 7: '-' must be followed by neighbourhood letters"},
      {"B3/S23-", "at the end: '-' must be followed"},
      {"B33/S", "'3' at position 3: count 3 is given twice"},
      {"B2aa/S", "'a' at position 4: letter given twice"},
      {"BB3/S23", "'B' at position 2: a second 'B'"},
      {"B3/S23V", "'V' at position 7: von Neumann"},
      {"B3/S23H", "'H' at position 7: hexagonal"},
      {"B3_S23", "'_' at position 3"},
      {"3/B2", "'3' at position 1"},
      {"B3/S23:T100,100", "':' at position 7"},
      {"B3/S2\x01", "byte 0x01 at position 6"},
      {"MAPARYX", "has 4 base64 characters"},
      {"MAPARYX!fhZofugWaH7oaIDogBZofuhogOiAaIDogIAAgAAWaH7oaIDogGiA6ICAAIAAaIDogIAAgACAAIAAAAAAA",
       "'!' at position 8: not a base64 character"},
  };
  for (const auto& c : cases) {
    Rule rule;
    std::string error;
    EXPECT_FALSE(ParseRule(c.text, &rule, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
  }
}

TEST(RuleString, TheWrittenTableLoadsBackEntryForEntry) {
  std::vector<uint8_t> table = TableOf("B36/S125");
  table[0] = 7;  // B0-style entries go out as they are, too
  const std::string text = FormatRuleTable(table);
  EXPECT_EQ(text.substr(0, 3), "14\r");  // entry 7 written as 14
  // The process id keeps test processes running at the same time off each other's file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kit-rule-" + std::to_string(::getpid()) + ".txt");
  // The unnamed stream closes at the end of this statement, so the text is on file before the
  // load. Binary mode keeps the carriage returns as formatted.
  std::ofstream(path, std::ios::binary) << text;
  // Sized beforehand, because LoadRuleTable gets a bare pointer and cannot grow the vector.
  std::vector<uint8_t> loaded(RuleTableSize);
  LoadRuleTable(loaded.data(), path.c_str());
  std::filesystem::remove(path);
  EXPECT_EQ(loaded, table);
}

}  // namespace
}  // namespace tablife
