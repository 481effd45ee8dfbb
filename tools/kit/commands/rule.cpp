// tablife-kit rule: the rule table for a rule string.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "commands/command.h"
#include "io/shown_value.h"
#include "rules/named_rules.h"
#include "rules/rule_string.h"

namespace tablife::kit {
namespace {

// The named rules, a rule a line and all its names after it.
std::string NamedRuleList() {
  // A rule is compared with the last entry only, so all names of one rule have to stand next to
  // each other in NamedRules(). One that came back later would get a second line of its own.
  std::vector<std::pair<std::string, std::string>> rules;  // rule, names
  size_t width = 0;
  for (const NamedRule& named : NamedRules()) {
    if (!rules.empty() && rules.back().first == named.rule) {
      rules.back().second += ", " + std::string(named.name);
    } else {
      rules.emplace_back(std::string(named.rule), std::string(named.name));
      width = std::max(width, named.rule.size());
    }
  }
  std::string list;
  // The width is that of the longest rule, so the padding is at least two spaces and the unsigned
  // subtraction cannot wrap. With a width of 8, a rule of 6 characters gets 4 spaces.
  for (const auto& [rule, names] : rules) list += "    " + rule + std::string(width + 2 - rule.size(), ' ') + names + "\n";
  return list;
}

std::string Help() {
  std::string help =
    "Writes the rule table for RULE to FILE (to standard output without -o, or with\n"
    "-o -): 32,768 numbers, one per line with CR LF, in the layout of \"life.txt\".\n"
    "Each entry gives the three middle cells of its 3 x 5 window their next states\n"
    "under RULE, each from its own 3 x 3 neighbourhood.\n"
    "\n"
    "RULE, case-insensitive, spaces ignored:\n"
    "  B3/S23, b36/s23, B3S23, S23/B3   birth and survival neighbour counts\n"
    "  23/3                             no letters: survival first, then birth\n"
    "  B/S                              empty sets are allowed\n"
    "  B2-a/S12, B3-cnqy/S23-a4i        isotropic non-totalistic (Hensel) letters:\n"
    "                                   a count with letters takes only those shapes,\n"
    "                                   with '-' all shapes but those\n"
    "  MAP<86 base64 characters>        all 512 neighbourhoods in Golly's bit order\n"
    "  Life, HighLife, Day & Night ...  a name of LifeWiki's list of Life-like rules\n"
    "                                   (case, spaces, '&', '_', '-' and \"'\" aside):\n"
    "NAMED"
    "A suffix ':T640,478+1' (Golly's name for this world's torus) is accepted.\n"
    "Rules the world cannot run are refused, and the message says why: von Neumann\n"
    "(V) and hexagonal (H) neighbourhoods, Generations rules (a state count, as in\n"
    "B2/S/3 or 23/3/2), Larger than Life (R2,C0,...), Wolfram's one-dimensional\n"
    "rules (W110), LifeHistory and other grids (':T100,100', ':P', ':K', ':C', ':S').\n"
    "A rule with B0 is written as it is (entry 0 is then not 0) with a warning: the\n"
    "program does not look entry 0 up where the neighbourhood is empty.\n"
    "An invalid rule is an error naming the offending character; nothing is written.\n"
    "\n"
    "example:\n"
    "  tablife-kit rule B36/S23 -o life.txt\n"
  ;
  // The placeholder carries no newline because each line of the list ends in one. The first match
  // is replaced, so the text before it must not contain the same word in capitals.
  help.replace(help.find("NAMED"), 5, NamedRuleList());
  return help;
}

// The rule is parsed and its table built before anything is emitted, so a bad rule ends with
// ExitBadInput and leaves an existing -o file as it was.
int Run(const Arguments& args) {
  std::optional<std::string> output;
  std::vector<std::string> positional;
  CLI::App app;
  app.add_option("-o", output);
  // A status here means the command is over, with that status; an empty optional means go on.
  if (const auto status = ParseOptions(app, args, RuleCommand, &positional)) return *status;
  // A rule typed with spaces but without quotes reaches this as several arguments and is refused,
  // while a quoted "B3 / S23" is one.
  if (positional.size() != 1) return Usage("rule needs exactly one RULE, e.g. B3/S23", RuleCommand);
  const std::string& text = positional[0];
  Rule rule;
  std::string error;
  if (!ParseRule(text, &rule, &error)) {
    Complain(error);
    return ExitBadInput;
  }
  const std::vector<uint8_t> table = BuildRuleTable(rule);
  // B0 earns a warning, not an error: the table is still written below, with entry 0 as the rule
  // gives it.
  if (rule.BirthOnEmpty()) {
    Complain("warning: " + ShownValue(text) + " gives birth with no live neighbour (B0): entry 0 of the table is " +
             std::to_string(table[0]) +
             ", not 0. The program does not look entry 0 up where the whole neighbourhood is empty, so empty "
             "regions stay empty except where a carry runs into them.");
  }
  return Emit(output, FormatRuleTable(table));
}

}  // namespace

// Run and its error messages refer to this object before it is defined here, so it needs its
// declaration from a header.
const Command RuleCommand{"rule", {"rule RULE [-o FILE]"}, [] { return std::string("write the rule table for a rule string"); }, Help, Run};

}  // namespace tablife::kit
