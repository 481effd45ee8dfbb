// Life-like rules by name, as LifeWiki's list of them names them: "HighLife"
// stands for B36/S23 wherever a rule string is taken. The help lists them from
// here.
#pragma once

#include <span>
#include <string_view>

namespace tablife {

// One name of a rule; a rule with several names has a row for each, one
// after another, its usual name first.
struct NamedRule {
  std::string_view name;  // as it is written: "Day & Night", "Conway's Life"
  std::string_view rule;  // its birth/survival string: "B3678/S34678"
};

std::span<const NamedRule> NamedRules();

// The row whose name `text` is, compared without case, spaces, '&', '_', '-'
// or apostrophes ("day_and_night", "DAY & NIGHT"); nullptr when none.
const NamedRule* FindNamedRule(std::string_view text);

}  // namespace tablife
