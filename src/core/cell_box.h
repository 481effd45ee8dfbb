// A box of cells of the plane, and the box its live cells fill: what a picture
// cut to the pattern covers.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/world.h"

namespace tablife {

// Columns column .. column + columns - 1 of screen rows row .. row + rows - 1.
struct CellBox {
  int column = 0;
  int row = 0;
  int columns = 0;
  int rows = 0;
  bool Empty() const { return columns <= 0 || rows <= 0; }
  bool operator==(const CellBox&) const = default;
};

// The smallest box that holds both (either may be empty).
inline CellBox Joined(const CellBox& a, const CellBox& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int left = std::min(a.column, b.column), top = std::min(a.row, b.row);
  const int right = std::max(a.column + a.columns, b.column + b.columns);
  const int bottom = std::max(a.row + a.rows, b.row + b.rows);
  return {left, top, right - left, bottom - top};
}

// The box of the live cells of screen rows firstRow .. lastRow of `plane`
// (rows of RowBytes bytes, the leftmost cell in the top bit); empty when they
// hold none. The plain box: a pattern across the torus's seam spans the world.
inline CellBox LiveCellBox(const uint8_t* plane, int firstRow, int lastRow) {
  int left = WorldColumns, right = -1, top = -1, bottom = -1;
  for (int r = firstRow; r <= lastRow; ++r) {
    const uint8_t* bytes = plane + size_t(r) * RowBytes;
    for (int b = 0; b < WorldColumns / 8; ++b) {
      if (!bytes[b]) continue;
      if (top < 0) top = r;
      bottom = r;
      for (int bit = 0; bit < 8; ++bit) {
        if (!((bytes[b] >> (7 - bit)) & 1)) continue;
        left = std::min(left, b * 8 + bit);
        right = std::max(right, b * 8 + bit);
      }
    }
  }
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// `box` grown by `margin` cells on every side, kept within the columns of
// the world and screen rows firstRow .. lastRow.
inline CellBox WithMargin(const CellBox& box, int margin, int firstRow, int lastRow) {
  const int left = std::max(0, box.column - margin), top = std::max(firstRow, box.row - margin);
  const int right = std::min(WorldColumns, box.column + box.columns + margin);
  const int bottom = std::min(lastRow + 1, box.row + box.rows + margin);
  return {left, top, right - left, bottom - top};
}

}  // namespace tablife
