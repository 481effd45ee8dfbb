// Rule strings as Life software writes them, and the rule table they give.
//
// A rule is a map from the 512 states of a 3 x 3 neighbourhood to the centre
// cell's next state, indexed the way Golly's MAP strings are: cells numbered
// row by row 0 1 2 / 3 4 5 / 6 7 8 (north-west to south-east, 4 the centre),
// index = sum of state(c) << (8 - c), so north-west is bit 8, the centre bit 4
// and south-east bit 0.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tablife {

inline constexpr unsigned CentreBit = 0x10;

struct Rule {
  std::bitset<512> next;  // next[k]: the centre's next state for neighbourhood k
  // Born with no live neighbour: entry 0 of the table is then not 0.
  bool BirthOnEmpty() const { return next[0]; }
};

// Parses RULE: birth/survival counts ("B3/S23", "b3s23", "S23/B3", "23/3"
// with survival first, "B/S"), isotropic non-totalistic letters ("B2-a/S12",
// "B3-cnqy/S23-a4i") or "MAP" with the base64 string of all 512
// neighbourhoods. Case does not matter and spaces are skipped. On failure
// returns false and sets `error` to a message naming the offending character
// and its position (1-based).
bool ParseRule(std::string_view text, Rule* rule, std::string* error);

// The rule table for `rule`: entry k gives the next states of the middle-row
// cells of window columns 1, 2 and 3 in bits 2, 1 and 0, each from that
// column's 3 x 3 neighbourhood within the 3 x 5 window of index k (top row in
// bits 0-4, middle 5-9, bottom 10-14, leftmost column highest in each group).
std::vector<uint8_t> BuildRuleTable(const Rule& rule);

// The table as the rule table file holds it: one number per line, CR LF, the
// entry v written as 2v.
std::string FormatRuleTable(const std::vector<uint8_t>& table);

// Hensel's shape letters for `count` live neighbours ("ce" for 1 and 7, none
// for 0 and 8), in the order the parser knows them.
std::string_view NeighbourLetters(int count);
// The neighbourhoods (centre dead) with `count` live neighbours in the shape
// `letter`; with no letter, all of them. The shapes of one count partition
// its neighbourhoods into the classes of rotations and reflections.
std::bitset<512> NeighbourShapes(int count, char letter = 0);

// "MAP" and the base64 of the 512 bits in Golly's stream order (86 characters,
// no padding).
std::string FormatMap(const Rule& rule);

}  // namespace tablife
