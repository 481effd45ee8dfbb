#include "core/world.h"

#include <cstring>

#include "core/bit_count.h"

namespace tablife {

GridStorage cellGridStorage;
uint8_t* const CellGrid = cellGridStorage.Row0();
uint8_t* RuleTable = nullptr;
uint16_t pendingCarry = 0;
int64_t generationCount = 0;

void RefreshHalo(uint8_t* grid) {
  // The halo rows stand in for the opposite edge of the vertical ring.
  std::memcpy(grid + 0 * RowBytes, grid + 478 * RowBytes, RowBytes);
  std::memcpy(grid + 479 * RowBytes, grid + 1 * RowBytes, RowBytes);
  // The only two neighbour bytes outside rows 0..479: above-left of row 1's
  // first byte, below-right of row 478's last byte.
  grid[-1] = grid[477 * RowBytes + 79];
  grid[PlaneBytes] = grid[2 * RowBytes + 0];
}

int64_t WorldPopulation(const uint8_t* rows) {
  static_assert(RowBytes % 8 == 0);
  int64_t population = 0;
  for (const uint8_t* p = rows + FirstWorldRow * RowBytes; p < rows + (LastWorldRow + 1) * RowBytes; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    population += CountBits(word);
  }
  return population;
}

}  // namespace tablife
