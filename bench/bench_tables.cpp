/*
 * Turns rule text into a rule table by parsing and then building, and aborts with the parser's
 * message on stderr.
 */
#include "bench_tables.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "rules/rule_string.h"

namespace tablife::bench {

std::vector<uint8_t> RuleStringTable(const char* text) {
  Rule rule;
  std::string error;
  if (!ParseRule(text, &rule, &error)) {
    std::fprintf(stderr, "%s: %s\n", text, error.c_str());
    std::abort();
  }
  return BuildRuleTable(rule);
}

}  // namespace tablife::bench
