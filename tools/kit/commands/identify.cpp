// tablife-kit identify: which rule a rule table holds.
#include <vector>

#include "commands/command.h"
#include "core/kernel.h"
#include "io/rule_table_file.h"
#include "rules/identify.h"
#include "sim/load_errors.h"

namespace tablife::kit {
namespace {

// Reads one rule table with the program's loader and prints a description of the rule it holds.
// Run takes at most one positional argument, loads the table into a full-size buffer, and combines
// what IdentifyTable finds with the name of the kernel chosen for that table. A failed load ends
// with the loader's report and status, before anything is printed.
std::string Help() {
  return
    "Reads the rule table TABLE (default \"life.txt\") with the program's loader (a\n"
    "failed load ends with the program's report and status, as for 'run') and says\n"
    "what it holds, on two lines of standard output:\n"
    "  rule=RULE table=SHAPE entry0=V above7=N kernel=NAME\n"
    "  the same in plain words\n"
    "RULE is the rule string that 'tablife-kit rule' turns into exactly this table,\n"
    "all 32,768 entries (B3/S23 for Life-like rules, Hensel letters such as\n"
    "B2-a/S12 for isotropic ones, otherwise MAP and base64 in Golly's bit order), or\n"
    "'none'. SHAPE is 3x3 when all three window columns follow one 3 x 3 rule,\n"
    "per-column when each follows a 3 x 3 rule of its own, 3x5 when a column reads\n"
    "the window beyond its 3 x 3 neighbourhood. V is entry 0 (not 0: births from\n"
    "nothing, which the program skips where the neighbourhood is empty), N the\n"
    "number of entries above 7, NAME the kernel 'run --kernel auto' picks here.\n"
    "Fields are separated by single spaces and hold none.\n"
    "\n"
    "example:\n"
    "  tablife-kit identify life.txt | cut -d' ' -f1\n"
  ;
}

int Run(const Arguments& args) {
  std::vector<std::string> positional;
  CLI::App app;
  if (const auto status = ParseOptions(app, args, IdentifyCommand, &positional)) return *status;
  if (positional.size() > 1) return Usage("identify takes one rule table FILE", IdentifyCommand);
  const std::string path = positional.empty() ? "life.txt" : positional[0];
  // Sized before the load, since LoadRuleTableFile gets only a pointer and cannot grow the buffer.
  std::vector<uint8_t> table(RuleTableSize);
  LoadFailure failure;
  if (!LoadRuleTableFile(path, table.data(), &failure)) return ReportLoadFailure(failure);
  std::string error;
  // No generation is run: the kernel is made only to learn which one "auto" picks for these
  // entries, so the name printed comes from the same choice and not from a second copy of its
  // conditions. None is returned on failure, with the reason in `error`.
  const auto kernel = MakeKernel("auto", table.data(), &error);
  if (!kernel) {
    Complain(error);
    return ExitBadInput;
  }
  return Emit(std::nullopt, DescribeTable(IdentifyTable(table.data()), kernel->Name()));
}

}  // namespace

const Command IdentifyCommand{"identify", {"identify [TABLE]"},
                              [] { return std::string("say which rule a rule table holds"); }, Help, Run};

}  // namespace tablife::kit
