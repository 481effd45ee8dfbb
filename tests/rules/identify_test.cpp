// The edges of naming a table's rule: which notation a rule gets, and the
// tables that are no rule Golly runs as the program does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/identify.h"
#include "rules/rule_string.h"

namespace tablife {
namespace {

Rule Parsed(const std::string& text) {
  Rule rule;
  std::string error;
  EXPECT_TRUE(ParseRule(text, &rule, &error)) << error;
  return rule;
}

TEST(Identify, EachRuleGetsItsShortestNotationAndBuildsTheSameTable) {
  Rule oneOff = Parsed("B3/S23");
  oneOff.next[0b000'001'011] = !oneOff.next[0b000'001'011];  // one neighbourhood, not its mirror images
  const struct {
    Rule rule;
    const char* expected;  // null: a MAP string
  } cases[] = {
      {Parsed("B/S"), "B/S"},
      {Parsed("B012345678/S012345678"), "B012345678/S012345678"},
      {Parsed("B2ceaikn/S"), "B2/S"},             // every letter is the count
      {Parsed("B1c/S1e"), "B1c/S1e"},             // one of two: the letter, not '-'
      {Parsed("B4ceaiknjqryt/S4a"), "B4-wz/S4a"},  // most of them: '-' and the rest
      {Parsed("B3/S23"), "B3/S23"},
      {oneOff, nullptr},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> table = BuildRuleTable(c.rule);
    const TableIdentity id = IdentifyTable(table.data());
    ASSERT_TRUE(id.rule) << (c.expected ? c.expected : "MAP");
    if (c.expected) {
      EXPECT_EQ(*id.rule, c.expected);
    } else {
      EXPECT_EQ(id.rule->substr(0, 3), "MAP");
    }
    EXPECT_EQ(id.shape, TableShape::OneRule);
    EXPECT_TRUE(BuildRuleTable(Parsed(*id.rule)) == table) << *id.rule;
  }
}

TEST(Identify, TablesGollyDoesNotRunAsTheProgramDoesHaveNoGollyRule) {
  const std::vector<uint8_t> life = BuildRuleTable(Parsed("B3/S23"));
  std::vector<uint8_t> bornFromAfar = life;  // the middle cell born of the top left cell alone
  bornFromAfar[0b10000] |= 2;
  std::vector<uint8_t> wide = life;
  wide[7] |= 0x10;
  const struct {
    std::vector<uint8_t> table;
    bool hasRule;
    const char* because;
  } cases[] = {
      {BuildRuleTable(Parsed("B0/S8")), true, "entry 0 is 7"},
      {bornFromAfar, false, "window column 2 reads"},
      {wide, false, "1 entry is above 7"},
  };
  for (const auto& c : cases) {
    const TableIdentity id = IdentifyTable(c.table.data());
    EXPECT_EQ(id.rule.has_value(), c.hasRule) << c.because;
    std::string why;
    EXPECT_FALSE(RuleAsGollyRunsIt(id, &why));
    EXPECT_NE(why.find(c.because), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace tablife
