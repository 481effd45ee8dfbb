// Rule tables the benchmarks run on, made from rule strings.
#pragma once

#include <cstdint>
#include <vector>

namespace tablife::bench {

// The table the kit's rule command makes of `text`; the bench stops on a
// string that does not parse.
std::vector<uint8_t> RuleStringTable(const char* text);

}  // namespace tablife::bench
