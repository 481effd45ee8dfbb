// The rule table file: 32,768 numbers, one per line, in table order; entry k
// is the low 8 bits of record k's value shifted right by one.
#pragma once

#include <cstdint>

#include "io/io_check.h"

namespace tablife {

// Fills `table` (RuleTableSize entries) from the file; every failure ends the
// run through ErrorStop.
void LoadRuleTable(uint8_t* table, const char* path = "life.txt");

// The same load for a caller that goes on: false, with the number and place
// the stop would have had, and the table as the stop would have left it.
bool TryLoadRuleTable(uint8_t* table, const char* path, IoFailure* failure);

}  // namespace tablife
