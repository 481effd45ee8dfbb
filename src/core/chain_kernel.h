// The chain kernel: any table, entry 0 set or not, exactly as the reference
// step leaves it. With entry 0 set, a byte position whose window is empty is
// still computed when the position before it left a carry, and its own carry
// (that of entry 0) goes on to the next: the carries link runs of empty
// windows into chains that may reach across the whole world. The kernel
// looks up every position as if none were skipped (rows split across
// threads), then resolves the chains 64 positions at a time with word
// arithmetic and writes the plane.
#pragma once

#include <cstdint>
#include <memory>

#include "core/kernel.h"

namespace tablife {

// `threads` as for the table kernel: 0 = the default count, 1 = the calling
// thread only; the look-ups are split across them.
std::unique_ptr<Kernel> MakeChainKernel(const uint8_t* table, int threads);

namespace chain {
// The carries of 64 positions, from the positions' own state: `computed`,
// whose window is not empty, `carried`, what a computed one leaves; `empty`,
// what an empty one that is computed leaves (entry 0's carry); `before`, the
// carry of the position before the first. An empty position is computed only
// when the one before it left a carry. Bit k is position k.
uint64_t Carries(uint64_t computed, uint64_t carried, bool empty, bool before);
}  // namespace chain

}  // namespace tablife
