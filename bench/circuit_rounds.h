// The rule compiler's circuits against the lookup kernels on tables that are
// not Life-like, round by round in one run (circuit_rounds.cpp).
#pragma once

namespace tablife::bench {

// Runs `rounds` rounds per table, prints each round and the medians; returns
// the process's exit status.
int RunCircuitRounds(int rounds);

}  // namespace tablife::bench
