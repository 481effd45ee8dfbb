// What part of the twisted torus a window shows, and how large.
//
// The world's cells in reading order (row 1 left to right, then row 2, ...
// row 478, then row 1 again) are one ring: the right neighbour of the last
// cell of a row is the first of the next row, the cell below one of row 478
// is in row 1. So the window's pixel (x, y) shows cell (Y * 640 + X) mod
// 305,920 of the ring, where X and Y are the pixel's unwrapped cell column and
// row, and the seam needs no case of its own.
#pragma once

#include <cstdint>

namespace tablife::picture {

inline constexpr int MaxZoom = 16;
inline constexpr int GridLineZoom = 4;  // pixels a cell from which cells get grid lines

struct Viewport {
  int zoom = 1;      // pixels a cell, 1 to MaxZoom
  int64_t left = 0;  // unwrapped pixel at the window's left edge, 0 <= left < 640 * zoom
  int64_t top = 0;   // unwrapped pixel at the top edge, 0 <= top < 478 * zoom

  // Keeps the offsets in one turn of the torus: 640 columns right is one row
  // down, 478 rows down is where it started.
  void Normalise();
  // Moves the picture's window `dx` pixels right and `dy` down over the world.
  void Pan(int64_t dx, int64_t dy);
  // To `newZoom` pixels a cell (clamped to 1 to MaxZoom), keeping the cell
  // under window pixel (x, y) there.
  void ZoomAbout(int newZoom, int x, int y);

  // The whole world in a window of `width` x `height` pixels: the largest
  // zoom at which it fits (at least 1), its first cell at the top-left. The
  // view a window starts with, and its home.
  static Viewport Fit(int width, int height);

  // The ring cell window pixel (x, y) shows: 0 is the first cell of row 1.
  int64_t CellAt(int x, int y) const;
  // The unwrapped cell column and row of window pixel (x, y): CellAt is
  // (row * 640 + column) mod 305,920. Two pixels' cells span a rectangle of
  // the ring even across the seam.
  int64_t ColumnAt(int x) const { return (left + x) / zoom; }
  int64_t RowAt(int y) const { return (top + y) / zoom; }
  // Whether window pixel (x, y) lies on a grid line.
  bool OnGridLine(int x, int y) const;

  bool operator==(const Viewport&) const = default;
};

}  // namespace tablife::picture
