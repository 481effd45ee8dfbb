// A rectangle of cells on the twisted torus: `width` x `height` cells from
// ring cell `topLeft` (0 is the first cell of row 1), row after row 640 ring
// cells apart. A rectangle that runs past a row's end goes on at the start
// of the next row, one past row 478 in row 1, as the view shows it.
#pragma once

#include <cstdint>

#include "core/world.h"

namespace tablife::picture {

struct Selection {
  int64_t topLeft = 0;
  int width = 0;   // 1 to 640 when not empty
  int height = 0;  // 1 to 478 when not empty

  bool Empty() const { return width <= 0 || height <= 0; }

  // The rectangle with corners at unwrapped cells (column0, row0) and
  // (column1, row1), both included, as the viewport names them
  // (Viewport::ColumnAt, RowAt); at most the world's size either way.
  static Selection Spanning(int64_t column0, int64_t row0, int64_t column1, int64_t row1);

  // Whether ring cell `cell` lies in the rectangle; then, when asked, its
  // column and row in it.
  bool Contains(int64_t cell, int* x = nullptr, int* y = nullptr) const {
    if (Empty()) return false;
    int64_t d = (cell - topLeft) % WorldCells;
    if (d < 0) d += WorldCells;
    const int64_t row = d / WorldColumns, column = d % WorldColumns;
    if (row >= height || column >= width) return false;
    if (x) *x = int(column);
    if (y) *y = int(row);
    return true;
  }
  // The ring cell at column `x`, row `y` of the rectangle.
  int64_t Cell(int x, int y) const { return (topLeft + int64_t(y) * WorldColumns + x) % WorldCells; }
};

}  // namespace tablife::picture
