/*
 * Works out whether a table of 32,768 window entries is a known kind of cell rule, and words the
 * answer for people and scripts. IdentifyTable tests each window column for dependence on its 3 x
 * 3 block alone, has FormatRule write the rules it finds, and accepts one for the whole table only
 * if its string builds the same bytes again. The later functions work from the resulting
 * TableIdentity and never go back to the table. Obstacles turns it into reasons, which
 * RuleAsGollyRunsIt and DescribeTable pass on.
 */
#include "rules/identify.h"

#include <cstring>
#include <vector>

#include "core/window_layout.h"
#include "core/world.h"

namespace tablife {

namespace {

// 1 or 0 when `rule` gives that next state to every neighbourhood of `set`
// with the centre `centre`, -1 when it gives both.
int ValueOn(const Rule& rule, const std::bitset<512>& set, unsigned centre) {
  // Stays -1 until a first neighbourhood is met, so an empty set would also give -1.
  int value = -1;
  for (unsigned k = 0; k < 512; ++k) {
    if (!set[k]) continue;
    const int v = rule.next[k | centre] ? 1 : 0;
    if (value >= 0 && v != value) return -1;
    value = v;
  }
  return value;
}

// In the order of TableIdentity::columnRules, from index 0.
const char* const ColumnNames[] = {"left", "middle", "right"};

// The facts that keep the table from being a rule Golly runs as the program
// does, joined by "; ".
std::string Obstacles(const TableIdentity& id) {
  std::vector<std::string> facts;
  if (id.shape == TableShape::PerColumn) {
    std::string text = "each window column follows a 3 x 3 rule of its own (";
    // Reading all three strings relies on IdentifyTable choosing PerColumn only when every column
    // has a rule.
    for (int c = 0; c < 3; ++c) text += std::string(c ? ", " : "") + ColumnNames[c] + " " + *id.columnRules[size_t(c)];
    facts.push_back(text + ")");
  } else if (id.shape == TableShape::Window) {
    std::vector<int> columns;
    for (int c = 0; c < 3; ++c)
      if (!id.columnRules[size_t(c)]) columns.push_back(c + 1);
    std::string list;
    // Joins with commas and a last "and": "2", "1 and 3", "1, 2 and 3".
    for (size_t i = 0; i < columns.size(); ++i)
      list += (i == 0 ? "" : i + 1 == columns.size() ? " and " : ", ") + std::to_string(columns[i]);
    const bool one = columns.size() == 1;
    facts.push_back(std::string(one ? "the cell of window column " : "the cells of window columns ") + list +
                    (one ? " reads the window beyond its 3 x 3 neighbourhood" : " read the window beyond their 3 x 3 "
                                                                                "neighbourhoods") +
                    ", which no 3 x 3 rule does");
  }
  if (id.entriesAbove7 > 0) {
    facts.push_back(std::to_string(id.entriesAbove7) + (id.entriesAbove7 == 1 ? " entry is" : " entries are") +
                    " above 7: bits 3 to 7 of an entry set other cells than its own three, which no rule does");
  }
  if (id.entryZero != 0) {
    facts.push_back("entry 0 is " + std::to_string(id.entryZero) +
                    ", not 0: the program does not look entry 0 up where the whole neighbourhood is empty, so "
                    "births from nothing (B0) do not happen there as they do in Golly");
  }
  std::string joined;
  for (const std::string& f : facts) joined += (joined.empty() ? "" : "; ") + f;
  // An empty result means nothing stands in the way. That is only possible with a rule, since a
  // table without one gets at least this fallback reason.
  return joined.empty() && !id.rule ? "its rule has no string that builds it back" : joined;
}

// MAP is tested first because its encoded part can hold lower-case letters, which would pass for
// neighbourhood letters in the next test.
std::string Kind(const std::string& rule) {
  if (rule.rfind("MAP", 0) == 0) return "non-isotropic";
  for (const char c : rule)
    if (c >= 'a' && c <= 'z') return "isotropic non-totalistic";
  return "Life-like";
}

}  // namespace

std::string GollyRule(std::string_view rule) {
  return std::string(rule) + ":T" + std::to_string(WorldColumns) + "," + std::to_string(WorldRows) + "+1";
}

// Tries the short notation count by count, births first and then survivals. As soon as
// neighbourhoods of one count, or of one letter within it, disagree, the parts gathered so far are
// dropped and the whole rule is written as MAP.
std::string FormatRule(const Rule& rule) {
  std::string parts[2];  // birth, survival
  for (int live = 0; live < 2; ++live) {
    const unsigned centre = live ? CentreBit : 0;
    for (int count = 0; count <= 8; ++count) {
      const std::string_view letters = NeighbourLetters(count);
      const char digit = static_cast<char>('0' + count);
      // A count without letters is one set, taken or left as a whole.
      if (letters.empty()) {
        const int v = ValueOn(rule, NeighbourShapes(count), centre);
        if (v < 0) return FormatMap(rule);
        if (v == 1) parts[live] += digit;
        continue;
      }
      std::string in, out;
      for (const char letter : letters) {
        const int v = ValueOn(rule, NeighbourShapes(count, letter), centre);
        if (v < 0) return FormatMap(rule);  // not isotropic
        (v ? in : out) += letter;
      }
      if (in.empty()) continue;
      // A count taken in full is its bare digit. With five letters taken and one left out, '-' and
      // the one are written; with three and three, the taken ones.
      parts[live] += digit;
      // Golly's habit: the shorter of the letters taken and '-' the others.
      if (!out.empty()) parts[live] += in.size() <= out.size() ? in : "-" + out;
    }
  }
  return "B" + parts[0] + "/S" + parts[1];
}

TableIdentity IdentifyTable(const uint8_t* table) {
  TableIdentity id;
  id.entryZero = table[0];
  for (int i = 0; i < RuleTableSize; ++i)
    if (table[i] & 0xF8u) ++id.entriesAbove7;

  std::optional<Rule> rules[3];
  for (int column = FirstEntryColumn; column <= LastEntryColumn; ++column) {
    // For each 3 x 3 neighbourhood the bit it was first seen to give, -1 while unseen. The type is
    // explicitly signed because plain char may not hold -1.
    signed char seen[512];
    std::memset(seen, -1, sizeof seen);
    bool follows = true;
    // The window has 15 cells and the block 9, so 64 entries share each neighbourhood and differ
    // only in the other 6 cells. The column follows a 3 x 3 rule if all 64 agree; the first that
    // does not ends the loop.
    for (unsigned index = 0; index < unsigned(RuleTableSize) && follows; ++index) {
      const unsigned k = NeighbourhoodAt(index, column);
      const auto bit = static_cast<signed char>((table[index] >> EntryBit(column)) & 1);
      if (seen[k] < 0) seen[k] = bit;
      follows = seen[k] == bit;
    }
    if (!follows) continue;
    Rule rule;
    for (unsigned k = 0; k < 512; ++k) rule.next[k] = seen[k] == 1;
    rules[column - 1] = rule;
    id.columnRules[size_t(column - 1)] = FormatRule(rule);
  }
  // This test comes first because the comparisons after it dereference all three rules.
  if (!rules[0] || !rules[1] || !rules[2]) {
    id.shape = TableShape::Window;
  } else if (rules[0]->next == rules[1]->next && rules[1]->next == rules[2]->next) {
    id.shape = TableShape::OneRule;
  } else {
    id.shape = TableShape::PerColumn;
  }

  if (id.shape == TableShape::OneRule && id.entriesAbove7 == 0) {
    // Taken only when the string, read back, builds this very table.
    const std::string candidate = *id.columnRules[0];
    Rule parsed;
    if (ParseRule(candidate, &parsed, nullptr)) {
      const std::vector<uint8_t> built = BuildRuleTable(parsed);
      // Every byte counts, entry 0 included, so a rule with births from nothing can be named here
      // and still be refused by RuleAsGollyRunsIt.
      if (built.size() == size_t(RuleTableSize) && std::memcmp(built.data(), table, built.size()) == 0) {
        id.rule = candidate;
      }
    }
  }
  return id;
}

std::optional<std::string> RuleAsGollyRunsIt(const TableIdentity& identity, std::string* why) {
  if (identity.rule && identity.entryZero == 0) return identity.rule;
  // When there is a rule, a nonzero entry 0 is the only obstacle left, as IdentifyTable sets a
  // rule only for OneRule tables with no entry above 7.
  if (why) *why = identity.rule ? Obstacles(identity) : "no rule string gives this table: " + Obstacles(identity);
  return std::nullopt;
}

std::string DescribeTable(const TableIdentity& identity, std::string_view kernel) {
  // Indexed by the value of TableShape, so the order must match the enum's.
  const char* const shapes[] = {"3x3", "per-column", "3x5"};
  std::string out = "rule=" + identity.rule.value_or("none") + " table=" + shapes[int(identity.shape)] +
                    " entry0=" + std::to_string(identity.entryZero) +
                    " above7=" + std::to_string(identity.entriesAbove7) + " kernel=" + std::string(kernel) + "\n";
  const std::string obstacles = Obstacles(identity);
  if (identity.rule) {
    out += Kind(*identity.rule) + " rule " + *identity.rule + " in all three window columns";
    out += obstacles.empty() ? ", in Golly " + GollyRule(*identity.rule) : "; but " + obstacles;
  } else {
    out += "no rule string gives this table: " + obstacles;
  }
  return out + "; the program runs it with kernel " + std::string(kernel) + ".\n";
}

}  // namespace tablife
