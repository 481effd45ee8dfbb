#include "core/reference_step.h"

#include "core/world.h"
#include "core/display_plane.h"

namespace tablife {

namespace {

inline unsigned RowWord(const uint8_t* grid, int offset) {
  return (unsigned(grid[offset - 1]) << 8) | grid[offset];
}

}  // namespace

void ReferenceStep(const uint8_t* table, uint8_t* grid, uint8_t* plane, uint16_t& carry) {
  RefreshHalo(grid);

  constexpr int First = 1 * RowBytes;              // row 1, byte 0
  constexpr int Last = 479 * RowBytes - 1;         // row 478, byte 79
  for (int p = First; p <= Last; ++p) {
    const unsigned top = RowWord(grid, p - RowBytes);
    const unsigned mid = RowWord(grid, p);
    const unsigned bot = RowWord(grid, p + RowBytes);
    if ((top | mid | bot | carry) == 0) continue;

    const uint8_t a = table[WindowIndex(top, mid, bot, 6)];
    const uint8_t m = table[WindowIndex(top, mid, bot, 3)];
    const uint8_t r = table[WindowIndex(top, mid, bot, 0)];
    const unsigned combined = CombineEntries(a, m, r);
    const auto newByte = static_cast<uint8_t>(combined & 0xFFu);
    if (newByte != grid[p]) WritePlaneByte(plane, p, newByte);
    // The carry is the last cell of the byte before the previous centre byte;
    // at p = 81 that is the last byte of row 0.
    if (carry) OrPlaneByte(plane, p - 2, 1);
    carry = static_cast<uint16_t>(combined >> 8);
  }

  // Two cells of row 478 are still open: the last cell of byte 78, which the
  // carry holds, and the last cell of byte 79, the carry of one more byte
  // position centred on the first byte of the bottom halo row.
  if (carry) OrPlaneByte(plane, Last - 1, 1);
  {
    const int p = Last + 1;
    const unsigned top = RowWord(grid, p - RowBytes);
    const unsigned mid = RowWord(grid, p);
    const unsigned bot = RowWord(grid, p + RowBytes);
    if ((top | mid | bot | carry) != 0) {
      const unsigned combined = CombineEntries(table[WindowIndex(top, mid, bot, 6)],
                                               table[WindowIndex(top, mid, bot, 3)],
                                               table[WindowIndex(top, mid, bot, 0)]);
      if (combined >> 8) OrPlaneByte(plane, Last, 1);
    }
  }
  carry = 0;

  ReadPlane(plane, grid);
}

}  // namespace tablife
