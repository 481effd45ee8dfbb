// The viewport on the twisted torus: the right edge of row r joins the left
// edge of row r + 1, row 1 lies below row 478, and however the view pans or
// zooms, a pixel shows the cell its unwrapped position names.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "core/world.h"
#include "picture/selection.h"
#include "picture/viewport.h"

namespace tablife::picture {
namespace {

constexpr int64_t Ring = int64_t(WorldRows) * WorldColumns;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The ring cell at unwrapped pixel (px, py) at `zoom` pixels a cell, worked
// out from scratch: cell column and row by floor division, the ring in
// reading order.
int64_t ModelCell(int64_t px, int64_t py, int zoom) {
  const int64_t cell = FloorDiv(py, zoom) * WorldColumns + FloorDiv(px, zoom);
  return ((cell % Ring) + Ring) % Ring;
}

int64_t RingCell(int row, int column) { return int64_t(row - 1) * WorldColumns + column; }

TEST(Viewport, TheSeamJoinsRowEndsToTheNextRowAndTheLastRowToTheFirst) {
  const Viewport home;
  // At one pixel a cell, a window wider than the world shows the next row.
  EXPECT_EQ(home.CellAt(639, 0), RingCell(1, 639));
  EXPECT_EQ(home.CellAt(640, 0), RingCell(2, 0));
  EXPECT_EQ(home.CellAt(640, 477), RingCell(1, 0));  // past row 478's end: row 1
  EXPECT_EQ(home.CellAt(0, 478), RingCell(1, 0));    // below row 478: row 1

  for (const int zoom : {1, 3, 16}) {
    SCOPED_TRACE(zoom);
    Viewport start;
    start.zoom = zoom;
    // One cell left of row 1's first: the last cell of row 478.
    Viewport left = start;
    left.Pan(-zoom, 0);
    EXPECT_EQ(left.CellAt(0, 0), RingCell(478, 639));
    EXPECT_EQ(left.CellAt(zoom, 0), RingCell(1, 0));
    // One cell up from row 1: row 478, the same column.
    Viewport up = start;
    up.Pan(0, -zoom);
    EXPECT_EQ(up.CellAt(0, 0), RingCell(478, 0));
    // A whole row right is one row down; all 478 rows down is no move.
    Viewport right = start, down = start, around = start;
    right.Pan(int64_t(WorldColumns) * zoom, 0);
    down.Pan(0, zoom);
    EXPECT_EQ(right, down);
    around.Pan(0, int64_t(WorldRows) * zoom);
    EXPECT_EQ(around, start);
  }
}

TEST(Viewport, PansOfAnySizeRoundTripAndShowTheUnwrappedCell) {
  std::mt19937_64 random(19);
  for (const int zoom : {1, 2, 5, 16}) {
    SCOPED_TRACE(zoom);
    Viewport view;
    view.zoom = zoom;
    int64_t unwrappedLeft = 0, unwrappedTop = 0;
    std::uniform_int_distribution<int64_t> step(-3 * WorldColumns * zoom, 3 * WorldColumns * zoom);
    for (int i = 0; i < 300; ++i) {
      const int64_t dx = step(random), dy = step(random) / 3;
      const Viewport before = view;
      view.Pan(dx, dy);
      unwrappedLeft += dx;
      unwrappedTop += dy;
      ASSERT_GE(view.left, 0);
      ASSERT_LT(view.left, int64_t(WorldColumns) * zoom);
      ASSERT_GE(view.top, 0);
      ASSERT_LT(view.top, int64_t(WorldRows) * zoom);
      for (const auto& [x, y] : {std::pair{0, 0}, {639, 477}, {1000, 3}, {17, 900}})
        ASSERT_EQ(view.CellAt(x, y), ModelCell(unwrappedLeft + x, unwrappedTop + y, zoom)) << i;
      Viewport back = view;
      back.Pan(-dx, -dy);
      ASSERT_EQ(back, before) << i;
    }
  }
}

TEST(Viewport, ZoomKeepsTheCellUnderThePointAndStaysInRange) {
  for (const auto& [x, y] : {std::pair{0, 0}, {320, 239}, {639, 477}, {5, 700}, {1500, 20}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    Viewport view;
    view.Pan(-10, -7);  // the seam runs through the window
    const int64_t under = view.CellAt(x, y);
    for (const int zoom : {2, 4, 16, 8, 3, 1, 7}) {
      view.ZoomAbout(zoom, x, y);
      EXPECT_EQ(view.zoom, zoom);
      EXPECT_EQ(view.CellAt(x, y), under) << zoom;
      EXPECT_GE(view.left, 0);
      EXPECT_LT(view.left, int64_t(WorldColumns) * zoom);
      EXPECT_GE(view.top, 0);
      EXPECT_LT(view.top, int64_t(WorldRows) * zoom);
    }
  }
  Viewport view;
  view.ZoomAbout(64, 10, 10);
  EXPECT_EQ(view.zoom, MaxZoom);
  view.ZoomAbout(0, 10, 10);
  EXPECT_EQ(view.zoom, 1);
}

TEST(Viewport, GridLinesRunAlongCellEdgesFromGridLineZoomOn) {
  Viewport view;
  view.Pan(5, 2);
  for (const int zoom : {1, 2, GridLineZoom - 1}) {
    view.ZoomAbout(zoom, 0, 0);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_FALSE(view.OnGridLine(x, y)) << zoom;
  }
  for (const int zoom : {GridLineZoom, 9, MaxZoom}) {
    view.ZoomAbout(zoom, 13, 11);
    for (int y = 1; y < 60; ++y) {
      for (int x = 1; x < 60; ++x) {
        // The first pixel of a cell, across or down, is its grid line.
        const bool edge = view.CellAt(x, y) != view.CellAt(x - 1, y) ||
                          (view.top + y) / zoom != (view.top + y - 1) / zoom;
        ASSERT_EQ(view.OnGridLine(x, y), edge) << zoom << " " << x << "," << y;
      }
    }
  }
}

TEST(Viewport, FitShowsTheWholeWorldFromItsFirstCellAtTheLargestZoom) {
  struct Case {
    int width, height, zoom;
  };
  for (const Case c : {Case{640, 478, 1}, Case{100, 100, 1}, Case{1280, 956, 2}, Case{1279, 2000, 1},
                       Case{3000, 1500, 3}, Case{20000, 20000, MaxZoom}}) {
    SCOPED_TRACE(c.width);
    const Viewport fit = Viewport::Fit(c.width, c.height);
    EXPECT_EQ(fit.zoom, c.zoom);
    EXPECT_EQ(fit.CellAt(0, 0), 0);
    EXPECT_EQ(fit.CellAt(WorldColumns * c.zoom - 1, WorldRows * c.zoom - 1), Ring - 1);
  }
  // However far it was panned and zoomed, fit is home again.
  Viewport view = Viewport::Fit(640, 478);
  view.Pan(-12345, 678);
  view.ZoomAbout(8, 30, 40);
  EXPECT_EQ(Viewport::Fit(640, 478), Viewport{});
}

// A rectangle the pointer spans names the cells the view shows inside it,
// also where it crosses the seam: past a row's end and below row 478.
TEST(Selection, ASpannedRectangleHoldsTheCellsShownInsideItAcrossTheSeam) {
  for (const int zoom : {1, 5}) {
    Viewport view;
    view.ZoomAbout(zoom, 0, 0);
    view.Pan((WorldColumns - 3) * zoom, (WorldRows - 2) * zoom);  // the seam runs through the window
    const int x0 = 2 * zoom, y0 = 1 * zoom, x1 = 8 * zoom - 1, y1 = 4 * zoom;
    const Selection s = Selection::Spanning(view.ColumnAt(x1), view.RowAt(y1), view.ColumnAt(x0), view.RowAt(y0));
    EXPECT_EQ(s.width, 6);
    EXPECT_EQ(s.height, 4);
    EXPECT_EQ(s.topLeft, view.CellAt(x0, y0));
    for (int y = 0; y < 8 * zoom; ++y) {
      for (int x = 0; x < 10 * zoom; ++x) {
        const bool inside = x / zoom >= 2 && x / zoom <= 7 && y / zoom >= 1 && y / zoom <= 4;
        int cx = -1, cy = -1;
        ASSERT_EQ(s.Contains(view.CellAt(x, y), &cx, &cy), inside) << zoom << " " << x << "," << y;
        if (inside) {
          EXPECT_EQ(s.Cell(cx, cy), view.CellAt(x, y));
          EXPECT_EQ(cx, x / zoom - 2);
          EXPECT_EQ(cy, y / zoom - 1);
        }
      }
    }
  }
  // Never more than the world either way.
  const Selection all = Selection::Spanning(-5, -7, 2000, 3000);
  EXPECT_EQ(all.width, WorldColumns);
  EXPECT_EQ(all.height, WorldRows);
  EXPECT_TRUE(all.Contains(Ring - 1));
  EXPECT_FALSE(Selection{}.Contains(0));
}

}  // namespace
}  // namespace tablife::picture
