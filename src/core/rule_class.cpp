#include "core/rule_class.h"

#include "core/window_layout.h"
#include "core/world.h"

namespace tablife {

namespace {

// The live cells among the three of one window row (its five bits, as
// window_layout.h lays them out) around window column `column`.
constexpr int GroupCount(unsigned row, int column) {
  const unsigned three = (row >> WindowBit(0, column + 1)) & 7u;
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
        const bool live = (middle >> WindowBit(0, c)) & 1u;
        masks[c - 1] = live ? rule.survive : rule.birth;
        partial[c - 1] = count[middle][c - 1] + count[bottom][c - 1] - (live ? 1 : 0);
      }
      const unsigned base = bottom << WindowBit(2, WindowColumns - 1) | middle << WindowBit(1, WindowColumns - 1);
      for (unsigned top = 0; top < 32; ++top) {
        unsigned entry = 0;
        for (int c = 1; c <= 3; ++c)
          entry |= ((masks[c - 1] >> (partial[c - 1] + count[top][c - 1])) & 1u) << EntryBit(c);
        if (!visit(base | top, static_cast<uint8_t>(entry))) return false;
      }
    }
  }
  return true;
}

}  // namespace

std::optional<LifeLikeRule> FindLifeLikeRule(const uint8_t* table) {
  // The rule as column 3 of windows with 0 to 8 neighbours sees it; then the
  // table must be that rule's table, entry for entry.
  constexpr int Column = LastEntryColumn;
  constexpr unsigned Neighbour[8] = {WindowBit(0, Column - 1), WindowBit(0, Column), WindowBit(0, Column + 1),
                                     WindowBit(1, Column - 1), WindowBit(1, Column + 1), WindowBit(2, Column - 1),
                                     WindowBit(2, Column), WindowBit(2, Column + 1)};
  LifeLikeRule rule;
  unsigned window = 0;
  for (int n = 0; n <= 8; ++n) {
    if (n > 0) window |= 1u << Neighbour[n - 1];
    if ((table[window] >> EntryBit(Column)) & 1u) rule.birth = uint16_t(rule.birth | (1u << n));
    if ((table[window | 1u << WindowBit(1, Column)] >> EntryBit(Column)) & 1u)
      rule.survive = uint16_t(rule.survive | (1u << n));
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
