// What a rule table is: the rule string that builds exactly this table when
// there is one, otherwise what kind of 3 x 5-window table it is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/rule_string.h"

namespace tablife {

// How the next states of the three middle-row cells (entry bits 2, 1, 0)
// depend on the window.
enum class TableShape {
  OneRule,    // the same 3 x 3 rule in all three columns
  PerColumn,  // each column a 3 x 3 rule of its own, not all the same
  Window,     // some column's cell reads the window beyond its 3 x 3 block
};

struct TableIdentity {
  TableShape shape = TableShape::Window;
  // The rule string that ParseRule and BuildRuleTable turn into this very
  // table, all 32,768 entries; none when no rule gives it.
  std::optional<std::string> rule;
  // Each column's rule string when that column follows a 3 x 3 rule
  // (columns 1, 2 and 3 of the window, left to right).
  std::array<std::optional<std::string>, 3> columnRules;
  unsigned entryZero = 0;
  int entriesAbove7 = 0;  // entries with any of bits 3 to 7 set
};

// The shortest usual notation of a 3 x 3 rule: birth/survival counts when it
// is totalistic, Hensel's letters when it is isotropic, otherwise MAP.
std::string FormatRule(const Rule& rule);

TableIdentity IdentifyTable(const uint8_t* table);

// The rule Golly runs as the program runs this table, or none with `why`
// saying in a few words why there is none.
std::optional<std::string> RuleAsGollyRunsIt(const TableIdentity& identity, std::string* why);

// RULE on Golly's bounded grid of this world, "RULE:T640,478+1".
std::string GollyRule(std::string_view rule);

// One line of fields for scripts,
//   rule=RULE|none table=3x3|per-column|3x5 entry0=V above7=N kernel=NAME
// then a line in plain words.
std::string DescribeTable(const TableIdentity& identity, std::string_view kernel);

}  // namespace tablife
