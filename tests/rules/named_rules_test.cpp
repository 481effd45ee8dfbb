// The named rules: each name is taken for its rule however it is written,
// no two names are one, and a rule's names stand together for the help.
#include "rules/named_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "rules/rule_string.h"

namespace tablife {
namespace {

TEST(NamedRules, EveryNameBuildsTheTableOfItsRule) {
  std::set<std::string> rulesSeen;
  std::string_view last;
  for (const NamedRule& named : NamedRules()) {
    SCOPED_TRACE(std::string(named.name));
    Rule byName, byString;
    std::string error;
    ASSERT_TRUE(ParseRule(named.name, &byName, &error)) << error;
    ASSERT_TRUE(ParseRule(named.rule, &byString, &error)) << error;
    EXPECT_EQ(byName.next, byString.next);
    EXPECT_EQ(FindNamedRule(named.name), &named);  // no earlier row has a name that compares equal
    std::string loud;
    for (const char c : named.name) loud += c == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(FindNamedRule(loud), &named) << loud;
    // A rule's rows follow one another.
    if (named.rule != last) {
      EXPECT_TRUE(rulesSeen.insert(std::string(named.rule)).second) << named.rule;
    }
    last = named.rule;
  }
  EXPECT_EQ(FindNamedRule("dayandnight")->rule, "B3678/S34678");
  EXPECT_EQ(FindNamedRule("Life2"), nullptr);
}

}  // namespace
}  // namespace tablife
