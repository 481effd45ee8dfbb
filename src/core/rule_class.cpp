#include "core/rule_class.h"

#include <bit>

#include "core/world.h"

namespace tablife {

namespace {

// For window column c (1 to 3) of window index i: whether its middle cell is
// live and how many of its eight neighbours within the window are.
struct Cell {
  bool live;
  int neighbours;
};

Cell CellAt(unsigned index, int column) {
  const unsigned shift = unsigned(4 - column);  // column 0 is bit 4 of a group
  const unsigned top = (index >> (shift - 1 + 0)) & 7u;
  const unsigned mid = (index >> (shift - 1 + 5)) & 7u;
  const unsigned bot = (index >> (shift - 1 + 10)) & 7u;
  const bool live = ((mid >> 1) & 1u) != 0;
  const int count = std::popcount(top) + std::popcount(mid) + std::popcount(bot) - (live ? 1 : 0);
  return {live, count};
}

}  // namespace

std::optional<LifeLikeRule> FindLifeLikeRule(const uint8_t* table) {
  // The next state seen so far for (live, neighbours): -1 not yet seen.
  int seen[2][9];
  for (auto& row : seen)
    for (int& v : row) v = -1;
  for (unsigned i = 0; i < unsigned(RuleTableSize); ++i) {
    const uint8_t entry = table[i];
    if (entry > 7) return std::nullopt;
    for (int column = 1; column <= 3; ++column) {
      const Cell cell = CellAt(i, column);
      const int next = (entry >> (3 - column)) & 1;
      int& slot = seen[cell.live][cell.neighbours];
      if (slot < 0) slot = next;
      else if (slot != next) return std::nullopt;
    }
  }
  LifeLikeRule rule;
  for (int n = 0; n <= 8; ++n) {
    // Every (state, count) occurs in some window, so every slot is filled.
    if (seen[0][n] == 1) rule.birth = uint16_t(rule.birth | (1u << n));
    if (seen[1][n] == 1) rule.survive = uint16_t(rule.survive | (1u << n));
  }
  if (rule.birth & 1u) return std::nullopt;  // B0: an empty window is not empty next
  return rule;
}

void FillLifeLikeTable(LifeLikeRule rule, uint8_t* table) {
  for (unsigned i = 0; i < unsigned(RuleTableSize); ++i) {
    unsigned entry = 0;
    for (int column = 1; column <= 3; ++column) {
      const Cell cell = CellAt(i, column);
      const unsigned mask = cell.live ? rule.survive : rule.birth;
      entry |= ((mask >> cell.neighbours) & 1u) << (3 - column);
    }
    table[i] = static_cast<uint8_t>(entry);
  }
}

std::string LifeLikeRuleName(LifeLikeRule rule) {
  std::string name = "B";
  for (int n = 0; n <= 8; ++n)
    if (rule.birth >> n & 1u) name += char('0' + n);
  name += "/S";
  for (int n = 0; n <= 8; ++n)
    if (rule.survive >> n & 1u) name += char('0' + n);
  return name;
}

}  // namespace tablife
