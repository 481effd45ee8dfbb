// tablife-kit rule: the rule table for a rule string.
#include <cstdint>
#include <vector>

#include "commands/command.h"
#include "io/shown_value.h"
#include "rules/rule_string.h"

namespace tablife::kit {
namespace {

std::string Help() {
  return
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
    "    Life, Conway's Life     B3/S23        HighLife         B36/S23\n"
    "    Seeds                   B2/S          Day & Night      B3678/S34678\n"
    "    Life without Death      B3/S012345678 2x2              B36/S125\n"
    "    34 Life                 B34/S34       Maze             B3/S12345\n"
    "    Mazectric               B3/S1234      Move, Morley     B368/S245\n"
    "    Replicator              B1357/S1357   Fredkin          B1357/S02468\n"
    "    Diamoeba                B35678/S5678  Anneal           B4678/S35678\n"
    "    Coral                   B3/S45678     Gnarl            B1/S1\n"
    "    Long Life               B345/S5       Amoeba           B357/S1358\n"
    "    Assimilation            B345/S4567    Stains           B3678/S235678\n"
    "    Walled Cities           B45678/S2345  Serviettes       B234/S\n"
    "    Flock                   B3/S12        Live Free or Die B2/S0\n"
    "    DotLife                 B3/S023       Pedestrian Life  B38/S23\n"
    "    HoneyLife               B38/S238      EightLife        B3/S238\n"
    "    DryLife                 B37/S23       LowLife          B3/S13\n"
    "    Pseudo Life             B357/S238     Iceballs         B25678/S5678\n"
    "    Bacteria                B34/S456      Blinkers         B345/S2\n"
    "    Shoots and Roots        B3/S245678    Coagulations     B378/S235678\n"
    "    Gems                    B3457/S4568   Holstein         B35678/S4678\n"
    "    H-trees                 B1/S012345678 SnowLife         B3/S1237\n"
    "    Corrosion of Conformity B3/S124       Vote, Majority   B5678/S45678\n"
    "    Neon Blobs              B08/S4        AntiLife         B0123478/S01234678\n"
    "    Fuzz                    B1/S014567    Snakeskin        B1/S134567\n"
    "    Feux                    B1358/S0247   Invertamaze      B028/S0124\n"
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
}

int Run(const Arguments& args) {
  std::optional<std::string> output;
  std::vector<std::string> positional;
  CLI::App app;
  app.add_option("-o", output);
  if (const auto status = ParseOptions(app, args, RuleCommand, &positional)) return *status;
  if (positional.size() != 1) return Usage("rule needs exactly one RULE, e.g. B3/S23", RuleCommand);
  const std::string& text = positional[0];
  Rule rule;
  std::string error;
  if (!ParseRule(text, &rule, &error)) {
    Complain(error);
    return ExitBadInput;
  }
  const std::vector<uint8_t> table = BuildRuleTable(rule);
  if (rule.BirthOnEmpty()) {
    Complain("warning: " + ShownValue(text) + " gives birth with no live neighbour (B0): entry 0 of the table is " +
             std::to_string(table[0]) +
             ", not 0. The program does not look entry 0 up where the whole neighbourhood is empty, so empty "
             "regions stay empty except where a carry runs into them.");
  }
  return Emit(output, FormatRuleTable(table));
}

}  // namespace

const Command RuleCommand{"rule", {"rule RULE [-o FILE]"}, [] { return std::string("write the rule table for a rule string"); }, Help, Run};

}  // namespace tablife::kit
