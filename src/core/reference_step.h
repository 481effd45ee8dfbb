// The generation step exactly as defined: byte positions in memory order, the
// skip test, three window look-ups per byte, stores of changed bytes only, the
// carry set two bytes back, the completion of row 478 and the block copy-back.
// It is the definition of truth for every faster kernel.
#pragma once

#include <cstdint>

namespace tablife {

// One generation from `grid` (offset 0 = row 0, byte 0; grid[-1] and
// grid[38400] are the single halo bytes) into `plane`, then `plane` copied back
// over rows 0..479 of `grid`. Requires rows 1..478 of grid and plane equal and
// carry == 0; leaves carry == 0.
void ReferenceStep(const uint8_t* table, uint8_t* grid, uint8_t* plane, uint16_t& carry);

// The window index of one of the three five-cell windows of three row words.
// `shift` is 6 for the left window, 3 for the middle, 0 for the right.
constexpr unsigned WindowIndex(unsigned top, unsigned mid, unsigned bot, int shift) {
  return ((top >> shift) & 31u) | (((mid >> shift) & 31u) << 5) | (((bot >> shift) & 31u) << 10);
}

// The combination of the three entries: the new centre byte (last cell 0) in
// bits 0..7 and the new carry in bit 8.
constexpr unsigned CombineEntries(uint8_t a, uint8_t m, uint8_t r) {
  const unsigned v = ((unsigned(a) << 6) | (unsigned(m) << 3) | r) & 0xFFu;
  return ((v << 1) & 0xFFu) | ((v >> 7) << 8);
}

}  // namespace tablife
