#include "core/rule_class.h"

#include "core/world.h"

namespace tablife {

namespace {

// Window index bits 0 to 4 are its top row, 5 to 9 the middle row, 10 to 14
// the bottom row; within a row bit 4 is the leftmost cell. Window column c (1
// to 3) is the middle cell at bit 4 - c of the middle row and its eight
// neighbours, bits 3 - c to 5 - c of each row.
constexpr int GroupCount(unsigned row, int column) {
  const unsigned three = (row >> (3 - column)) & 7u;
  return int((three & 1u) + ((three >> 1) & 1u) + (three >> 2));
}

// Every entry of the table that applies `rule` in all three columns, in
// index order, to visit(index, entry); stops at the first visit that returns
// false and says whether none did. Row by row, so that an entry costs a few
// lookups (a table's classification runs whenever a kernel is chosen).
template <class Visit>
bool ForEachLifeLikeEntry(LifeLikeRule rule, Visit&& visit) {
  int count[32][3];
  for (unsigned row = 0; row < 32; ++row)
    for (int c = 1; c <= 3; ++c) count[row][c - 1] = GroupCount(row, c);
  for (unsigned bottom = 0; bottom < 32; ++bottom) {
    for (unsigned middle = 0; middle < 32; ++middle) {
      // Per column: the rule's next states by the top row's count, given
      // the middle and bottom rows.
      unsigned masks[3];
      int partial[3];
      for (int c = 1; c <= 3; ++c) {
        const bool live = (middle >> (4 - c)) & 1u;
        masks[c - 1] = live ? rule.survive : rule.birth;
        partial[c - 1] = count[middle][c - 1] + count[bottom][c - 1] - (live ? 1 : 0);
      }
      const unsigned base = bottom << 10 | middle << 5;
      for (unsigned top = 0; top < 32; ++top) {
        unsigned entry = 0;
        for (int c = 1; c <= 3; ++c)
          entry |= ((masks[c - 1] >> (partial[c - 1] + count[top][c - 1])) & 1u) << (3 - c);
        if (!visit(base | top, static_cast<uint8_t>(entry))) return false;
      }
    }
  }
  return true;
}

}  // namespace

std::optional<LifeLikeRule> FindLifeLikeRule(const uint8_t* table) {
  // The rule as column 3 of windows with 0 to 8 neighbours sees it (its
  // neighbours are bits 0 to 2, 5, 7 and 10 to 12, its middle cell bit 6);
  // then the table must be that rule's table, entry for entry.
  constexpr unsigned Neighbour[8] = {0, 1, 2, 5, 7, 10, 11, 12};
  LifeLikeRule rule;
  unsigned window = 0;
  for (int n = 0; n <= 8; ++n) {
    if (n > 0) window |= 1u << Neighbour[n - 1];
    if (table[window] & 1u) rule.birth = uint16_t(rule.birth | (1u << n));
    if (table[window | 1u << 6] & 1u) rule.survive = uint16_t(rule.survive | (1u << n));
  }
  if (rule.birth & 1u) return std::nullopt;  // B0: an empty window is not empty next
  if (!ForEachLifeLikeEntry(rule, [&](unsigned index, uint8_t entry) { return table[index] == entry; }))
    return std::nullopt;
  return rule;
}

void FillLifeLikeTable(LifeLikeRule rule, uint8_t* table) {
  ForEachLifeLikeEntry(rule, [&](unsigned index, uint8_t entry) {
    table[index] = entry;
    return true;
  });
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
