// The kit's rule strings: any text is a rule or an error with a message. For
// a rule, its table has 32,768 entries of three next states (below 8), each
// entry checked here at a few window indices against the rule applied to that
// column's own 3 x 3 neighbourhood; entry 0 is 7 exactly for a rule with B0;
// and its MAP string parses back to the same rule.
#include <string>
#include <string_view>
#include <vector>

#include "core/window_layout.h"
#include "fuzz_support.h"
#include "rules/rule_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tablife;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tablife::Rule rule;
  std::string error;
  if (!tablife::ParseRule(text, &rule, &error)) {
    FUZZ_CHECK(!error.empty(), "a rule string was refused without a message");
    return 0;
  }
  const std::vector<uint8_t> table = tablife::BuildRuleTable(rule);
  FUZZ_CHECK(table.size() == 32768, "a table of %zu entries", table.size());
  for (size_t k = 0; k < table.size(); ++k) FUZZ_CHECK(table[k] < 8, "entry %zu is %d", k, table[k]);
  FUZZ_CHECK(table[0] == (rule.BirthOnEmpty() ? 7 : 0), "entry 0 is %d, B0 %s", table[0],
             rule.BirthOnEmpty() ? "set" : "clear");

  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  for (int probe = 0; probe < 16; ++probe) {
    h = h * 1103515245u + 12345u;
    const unsigned k = (h >> 9) & 0x7FFFu;
    for (int column = 1; column <= 3; ++column) {
      const unsigned want = rule.next[NeighbourhoodAt(k, column)];
      const unsigned got = (table[k] >> EntryBit(column)) & 1u;
      FUZZ_CHECK(got == want, "entry %u column %d gives %u, the rule %u", k, column, got, want);
    }
  }

  const std::string map = tablife::FormatMap(rule);
  tablife::Rule back;
  FUZZ_CHECK(tablife::ParseRule(map, &back, &error), "its own %s does not parse: %s", map.c_str(), error.c_str());
  FUZZ_CHECK(back.next == rule.next, "%s parses to another rule", map.c_str());
  return 0;
}
