// The plane as pixels: every pixel in the colour of the cell the viewport
// puts there, grid lines from GridLineZoom on, and the program's window as
// the plane's 480 rows bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/world.h"
#include "picture/colours.h"
#include "picture/draw.h"
#include "picture/viewport.h"

namespace tablife::picture {
namespace {

std::vector<uint8_t> RandomPlane(uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<uint8_t> plane(PlaneBytes);
  for (auto& byte : plane) byte = static_cast<uint8_t>(random());
  return plane;
}

bool Bit(const std::vector<uint8_t>& plane, int64_t bit) { return (plane[size_t(bit >> 3)] >> (7 - (bit & 7))) & 1; }

constexpr uint32_t Guard = 0x12345678u;  // in the padding past each pixel row

TEST(Draw, EachPixelShowsItsCellAndGridLinesFromGridLineZoomOn) {
  const std::vector<uint8_t> plane = RandomPlane(7);
  struct Case {
    int zoom;
    int64_t dx, dy;
    int width, height;
  };
  // Windows smaller and larger than the world, across the seam.
  for (const Case& c : {Case{1, 0, 0, 640, 478}, Case{1, -100, -50, 1400, 1000}, Case{2, 37, -3, 301, 257},
                        Case{GridLineZoom, -9, 11, 200, 150}, Case{MaxZoom, 12345, -6789, 333, 222}}) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " size " << c.width << "x" << c.height);
    Viewport view;
    view.zoom = c.zoom;
    view.Pan(c.dx, c.dy);
    const int stride = c.width + 3;
    std::vector<uint32_t> pixels(size_t(stride) * size_t(c.height), Guard);
    DrawView(plane.data(), view, pixels.data(), c.width, c.height, stride * 4);
    int gridPixels = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < stride; ++x) {
        const uint32_t got = pixels[size_t(y) * size_t(stride) + size_t(x)];
        if (x >= c.width) {
          ASSERT_EQ(got, Guard) << "written past the row at " << x << "," << y;
          continue;
        }
        const bool grid = view.OnGridLine(x, y);
        gridPixels += grid;
        // Ring cell 0 is the first cell of row 1, plane bit 640.
        const uint32_t want = grid ? GridColour
                              : Bit(plane, WorldColumns + view.CellAt(x, y)) ? LiveColour
                                                                             : DeadColour;
        ASSERT_EQ(got, want) << x << "," << y;
      }
    }
    EXPECT_EQ(gridPixels > 0, c.zoom >= GridLineZoom);
  }
}

TEST(Draw, BandsDrawnFromTheViewPannedDownMakeTheWholePicture) {
  const std::vector<uint8_t> plane = RandomPlane(5);
  Viewport view;
  view.zoom = 5;
  view.Pan(-1234, -567);
  constexpr int Width = 300, Height = 700, Band = 64;
  std::vector<uint32_t> whole(size_t(Width) * Height), banded(size_t(Width) * Height);
  DrawView(plane.data(), view, whole.data(), Width, Height, Width * 4);
  for (int y = 0; y < Height; y += Band) {
    Viewport band = view;
    band.Pan(0, y);
    DrawView(plane.data(), band, banded.data() + size_t(y) * Width, Width, std::min(Band, Height - y), Width * 4);
  }
  EXPECT_EQ(banded, whole);
}

TEST(Draw, TheProgramsWindowShowsAllFourHundredEightyRows) {
  const std::vector<uint8_t> plane = RandomPlane(11);
  constexpr int Stride = 640 + 16;
  std::vector<uint32_t> pixels(size_t(Stride) * GridRows, Guard);
  DrawPlane(plane.data(), pixels.data(), Stride * 4);
  for (int y = 0; y < GridRows; ++y) {
    for (int x = 0; x < Stride; ++x) {
      const uint32_t got = pixels[size_t(y) * Stride + size_t(x)];
      const uint32_t want = x >= 640 ? Guard : Bit(plane, int64_t(y) * 640 + x) ? LiveColour : DeadColour;
      ASSERT_EQ(got, want) << x << "," << y;
    }
  }
}

// The outline runs around the selection's outer edge, on the border cells
// only, wherever the rectangle lies: here across the seam at the window's
// left edge, whose cells are the last of the rows above.
TEST(Draw, ASelectionsOutlineIsItsBorderCellsOuterEdge) {
  for (const int zoom : {1, 4}) {
    SCOPED_TRACE(zoom);
    Viewport view;
    view.ZoomAbout(zoom, 0, 0);
    view.Pan(-2 * zoom, 0);
    const int width = 12 * zoom, height = 10 * zoom;
    const Selection s = Selection::Spanning(view.ColumnAt(zoom), view.RowAt(2 * zoom), view.ColumnAt(6 * zoom),
                                            view.RowAt(5 * zoom));
    std::vector<uint32_t> pixels(size_t(width * height), DeadColour);
    DrawSelection(s, view, pixels.data(), width, height, width * 4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int cx = x / zoom, cy = y / zoom, ix = x % zoom, iy = y % zoom;
        const bool inside = cx >= 1 && cx <= 6 && cy >= 2 && cy <= 5;
        const bool edge = inside && ((cx == 1 && ix == 0) || (cx == 6 && ix == zoom - 1) || (cy == 2 && iy == 0) ||
                                     (cy == 5 && iy == zoom - 1));
        ASSERT_EQ(pixels[size_t(y * width + x)], edge ? SelectionColour : DeadColour) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace tablife::picture
