// Golly's coordinates of this world. Golly centres a bounded grid on 0,0:
// on :T640,478+1 its cells run from (-320, -239), column 0 of world row 1, to
// (319, 238), column 639 of world row 478; (0, 0) is column 320 of world row
// 240. x grows to the right and y downward, as in the world.
#pragma once

#include "core/world.h"

namespace tablife {

struct GollyPoint {
  long long x = 0;
  long long y = 0;
  bool operator==(const GollyPoint&) const = default;
};

inline constexpr GollyPoint GollyGridTopLeft{-WorldColumns / 2, -WorldRows / 2};  // (-320, -239)

// The Golly coordinates of column `column` of screen row `row` (the halo rows
// 0 and 479 lie one above and one below the grid).
constexpr GollyPoint GollyOfCell(int column, int row) {
  return {GollyGridTopLeft.x + column, GollyGridTopLeft.y + (row - FirstWorldRow)};
}

// Whether `point` lies on Golly's grid of this world; then its column and
// world row.
constexpr bool CellOfGolly(GollyPoint point, int* column, int* row) {
  const long long c = point.x - GollyGridTopLeft.x;
  const long long r = point.y - GollyGridTopLeft.y + FirstWorldRow;
  if (c < 0 || c >= WorldColumns || r < FirstWorldRow || r > LastWorldRow) return false;
  *column = static_cast<int>(c);
  *row = static_cast<int>(r);
  return true;
}

static_assert(GollyOfCell(0, FirstWorldRow) == GollyPoint{-320, -239});
static_assert(GollyOfCell(320, 240) == GollyPoint{0, 0});
static_assert(GollyOfCell(WorldColumns - 1, LastWorldRow) == GollyPoint{319, 238});

}  // namespace tablife
