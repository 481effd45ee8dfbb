/*
 * Turns plane bits into ARGB pixels, either the whole plane at one pixel a cell or the part a
 * viewport shows. Both DrawView forms share one loop over the pixels and differ only in the
 * function that gives a ring cell its colour. DrawSelection changes only outline pixels, so it has
 * to run after DrawView.
 */
#include "picture/draw.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/world.h"
#include "picture/colours.h"

namespace tablife::picture {

namespace {

uint32_t* PixelRow(uint32_t* pixels, int y, int pitch) {
  // The pitch is in bytes, so the step is made on a byte pointer; rows may have padding after
  // their pixels.
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch));
}

// Each plane byte as eight pixels.
std::array<std::array<uint32_t, 8>, 256> MakeExpansion() {
  std::array<std::array<uint32_t, 8>, 256> table{};
  // The highest bit is the leftmost pixel: 0x80 gives one live pixel and then seven dead ones.
  for (int b = 0; b < 256; ++b)
    for (int j = 0; j < 8; ++j) table[b][j] = (b >> (7 - j)) & 1 ? LiveColour : DeadColour;
  return table;
}

}  // namespace

void DrawPlane(const uint8_t* plane, uint32_t* pixels, int pitch) {
  static const auto expansion = MakeExpansion();
  for (int y = 0; y < GridRows; ++y) {
    uint32_t* row = PixelRow(pixels, y, pitch);
    for (int b = 0; b < RowBytes; ++b) std::memcpy(row + 8 * b, expansion[plane[y * RowBytes + b]].data(), 32);
  }
}

namespace {

// Every pixel of the view in the colour `colourOf(ring cell)` gives it.
template <typename ColourOf>
void DrawCells(const Viewport& view, uint32_t* pixels, int width, int height, int pitch, ColourOf colourOf) {
  const bool gridLines = view.zoom >= GridLineZoom;
  // What every pixel row shares, column by column: the unwrapped cell column
  // and whether a grid line runs down it.
  static thread_local std::vector<int64_t> column;
  static thread_local std::vector<uint8_t> onGridLine;
  column.resize(size_t(width));
  onGridLine.resize(size_t(width));
  for (int x = 0; x < width; ++x) {
    // The column is left unwrapped, so it may be 640 or more. The division and remainder need
    // view.left to be non-negative, as Normalise leaves it.
    column[size_t(x)] = (view.left + x) / view.zoom;
    onGridLine[size_t(x)] = gridLines && (view.left + x) % view.zoom == 0;
  }
  for (int y = 0; y < height; ++y) {
    uint32_t* out = PixelRow(pixels, y, pitch);
    const int64_t pixelRow = view.top + y;
    if (gridLines && pixelRow % view.zoom == 0) {
      std::fill(out, out + width, GridColour);
      continue;
    }
    const int64_t rowStart = ((pixelRow / view.zoom) % WorldRows) * WorldColumns;
    for (int x = 0; x < width; ++x) {
      if (onGridLine[size_t(x)]) {
        out[x] = GridColour;
        continue;
      }
      // Adding an unwrapped column carries into the next row, which is the torus's shift of one
      // row: row 0, column 645 is cell 645, or row 1, column 5. From row 477 the sum is 305925,
      // and taking off the 305920 cells leads back to cell 5.
      int64_t cell = rowStart + column[size_t(x)];
      while (cell >= WorldCells) cell -= WorldCells;
      out[x] = colourOf(cell);
    }
  }
}

// Bit 0 of the ring is the first cell of row 1, bit 640 of the plane.
bool RingBit(const uint8_t* plane, int64_t cell) {
  // Skips halo row 0. Cell 9 is then in byte 1 under mask 0x40, as bits run from the highest down.
  const uint8_t* ring = plane + RowBytes;
  return (ring[cell >> 3] >> (7 - (cell & 7))) & 1;
}

}  // namespace

void DrawView(const uint8_t* plane, const Viewport& view, uint32_t* pixels, int width, int height, int pitch) {
  DrawCells(view, pixels, width, height, pitch,
            [plane](int64_t cell) { return RingBit(plane, cell) ? LiveColour : DeadColour; });
}

void DrawView(const CellHistory& ages, const Viewport& view, uint32_t* pixels, int width, int height, int pitch) {
  // Indexed by CellAge, so the order must stay Dead, Gone, Newborn, Old.
  static constexpr uint32_t Colours[] = {DeadColour, GoneColour, NewbornColour, LiveColour};
  const uint8_t *now = ages.Now(), *before = ages.Before(), *seen = ages.Seen();
  DrawCells(view, pixels, width, height, pitch, [=](int64_t cell) {
    return Colours[int(CellHistory::AgeOf(RingBit(now, cell), RingBit(before, cell), RingBit(seen, cell)))];
  });
}

void DrawSelection(const Selection& selection, const Viewport& view, uint32_t* pixels, int width, int height,
                   int pitch) {
  if (selection.Empty()) return;
  for (int y = 0; y < height; ++y) {
    uint32_t* out = PixelRow(pixels, y, pitch);
    const int inY = int((view.top + y) % view.zoom);
    for (int x = 0; x < width; ++x) {
      int cx = 0, cy = 0;
      if (!selection.Contains(view.CellAt(x, y), &cx, &cy)) continue;
      const int inX = int((view.left + x) % view.zoom);
      // Only the outer side of a border cell is drawn: at zoom 4, a selection of one cell colours
      // 12 of its 16 pixels. At zoom 1 both offsets are 0, so the whole cell is coloured.
      const bool edge = (cx == 0 && inX == 0) || (cx == selection.width - 1 && inX == view.zoom - 1) ||
                        (cy == 0 && inY == 0) || (cy == selection.height - 1 && inY == view.zoom - 1);
      if (edge) out[x] = SelectionColour;
    }
  }
}

}  // namespace tablife::picture
