// The round harness: every kernel once per round on each world, each ratio
// taken within a round and the median of the rounds reported, so that the
// machine's drift over seconds cancels out of the ratios.
#pragma once

namespace tablife::bench {

// Runs `rounds` rounds, prints each round's rates and ratios and then their
// medians; returns the process's exit status.
int RunRounds(int rounds);

}  // namespace tablife::bench
