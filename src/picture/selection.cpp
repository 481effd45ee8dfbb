/*
 * Builds a selection from two corners in either order, clamping its size and wrapping its start
 * onto the ring.
 */
#include "picture/selection.h"

#include <algorithm>

namespace tablife::picture {

Selection Selection::Spanning(int64_t column0, int64_t row0, int64_t column1, int64_t row1) {
  const int64_t left = std::min(column0, column1), top = std::min(row0, row1);
  Selection s;
  s.width = int(std::min<int64_t>(std::max(column0, column1) - left + 1, WorldColumns));
  s.height = int(std::min<int64_t>(std::max(row0, row1) - top + 1, WorldRows));
  int64_t cell = (top * WorldColumns + left) % WorldCells;
  // The remainder keeps its sign: row -1, column 0 gives -640, which becomes 305280.
  if (cell < 0) cell += WorldCells;
  s.topLeft = cell;
  return s;
}

}  // namespace tablife::picture
