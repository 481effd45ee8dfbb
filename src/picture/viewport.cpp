/*
 * Maps window pixels to ring cells through a zoom and a corner measured in zoomed pixels. Pan and
 * ZoomAbout finish with Normalise, and CellAt and OnGridLine rely on the non-negative corner it
 * leaves.
 */
#include "picture/viewport.h"

#include <algorithm>
#include <cmath>

#include "core/world.h"

namespace tablife::picture {

namespace {

int64_t FloorMod(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

void Viewport::Normalise() {
  const int64_t width = int64_t(WorldColumns) * zoom;
  // Rounds down for negative values too. At zoom 1, left -1 gives -1 turns, so left becomes 639
  // and top moves up one row, which shows the same cells.
  const int64_t turns = (left >= 0 ? left : left - width + 1) / width;
  left -= turns * width;
  top = FloorMod(top + turns * zoom, int64_t(WorldRows) * zoom);
}

void Viewport::Pan(int64_t dx, int64_t dy) {
  left += dx;
  top += dy;
  Normalise();
}

void Viewport::ZoomAbout(int newZoom, int x, int y) {
  newZoom = std::clamp(newZoom, 1, MaxZoom);
  if (newZoom == zoom) return;
  const double cellX = double(left + x) / zoom;
  const double cellY = double(top + y) / zoom;
  // Puts the cell point that was under (x, y) back under it at the new zoom.
  left = std::llround(std::floor(cellX * newZoom)) - x;
  top = std::llround(std::floor(cellY * newZoom)) - y;
  zoom = newZoom;
  Normalise();
}

Viewport Viewport::Fit(int width, int height) {
  Viewport view;
  view.zoom = std::clamp(std::min(width / WorldColumns, height / WorldRows), 1, MaxZoom);
  return view;
}

int64_t Viewport::CellAt(int x, int y) const {
  const int64_t column = (left + x) / zoom;
  const int64_t row = (top + y) / zoom;
  return (row % WorldRows * WorldColumns + column) % WorldCells;
}

bool Viewport::OnGridLine(int x, int y) const {
  return zoom >= GridLineZoom && ((left + x) % zoom == 0 || (top + y) % zoom == 0);
}

}  // namespace tablife::picture
