// Colour by age: which cells are old, newborn, gone or never alive, from the
// frames the window takes, and the pixels they are drawn in.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/world.h"
#include "picture/cell_history.h"
#include "picture/colours.h"
#include "picture/draw.h"
#include "picture/viewport.h"

namespace tablife::picture {
namespace {

std::vector<uint8_t> RandomPlane(uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<uint8_t> plane(PlaneBytes);
  for (auto& byte : plane) byte = static_cast<uint8_t>(random() & random());  // a quarter live
  return plane;
}

bool Bit(const uint8_t* plane, int64_t bit) { return (plane[bit >> 3] >> (7 - (bit & 7))) & 1; }

CellAge AgeAt(const CellHistory& h, int64_t bit) {
  return CellHistory::AgeOf(Bit(h.Now(), bit), Bit(h.Before(), bit), Bit(h.Seen(), bit));
}

// Every bit's age against the frames themselves, through a start over and a
// frame at the generation already taken.
TEST(CellHistory, AgesFollowTheFramesTakenSinceTheLastStartOver) {
  const std::vector<uint8_t> a = RandomPlane(1), b = RandomPlane(2), c = RandomPlane(3);
  CellHistory h;
  EXPECT_TRUE(h.Empty());
  h.Add(a.data(), 0);  // the first frame starts it
  for (int64_t bit = 0; bit < PlaneBytes * 8; ++bit)
    ASSERT_EQ(AgeAt(h, bit), Bit(a.data(), bit) ? CellAge::Old : CellAge::Dead);
  h.Add(b.data(), 7);
  h.Add(c.data(), 9);
  h.Add(c.data(), 9);  // the view standing still: newborn cells stay newborn
  for (int64_t bit = 0; bit < PlaneBytes * 8; ++bit) {
    const bool inA = Bit(a.data(), bit), inB = Bit(b.data(), bit), inC = Bit(c.data(), bit);
    const CellAge want = inC ? (inB ? CellAge::Old : CellAge::Newborn) : inA || inB ? CellAge::Gone : CellAge::Dead;
    ASSERT_EQ(AgeAt(h, bit), want) << bit;
  }
  h.Reset(b.data(), 9);  // an edit: the history starts over from the world edited
  for (int64_t bit = 0; bit < PlaneBytes * 8; ++bit)
    ASSERT_EQ(AgeAt(h, bit), Bit(b.data(), bit) ? CellAge::Old : CellAge::Dead);
}

// The four ages in their four colours wherever the view puts the cell, grid
// lines as in the plain view; with nothing gone or newborn, the plain view.
TEST(CellHistory, TheViewByAgeColoursEachCellByItsAge) {
  const std::vector<uint8_t> a = RandomPlane(4), b = RandomPlane(5);
  CellHistory h;
  h.Reset(a.data(), 0);
  constexpr int Width = 333, Height = 222;
  for (const int zoom : {1, GridLineZoom}) {
    SCOPED_TRACE(zoom);
    Viewport view;
    view.zoom = zoom;
    view.Pan(-1000, 12345);  // across the seam
    std::vector<uint32_t> plain(size_t(Width) * Height), aged(plain.size());
    h.Reset(a.data(), 0);
    DrawView(a.data(), view, plain.data(), Width, Height, Width * 4);
    DrawView(h, view, aged.data(), Width, Height, Width * 4);
    EXPECT_EQ(aged, plain);

    h.Add(b.data(), 1);
    DrawView(h, view, aged.data(), Width, Height, Width * 4);
    int seen[4] = {};
    for (int y = 0; y < Height; ++y) {
      for (int x = 0; x < Width; ++x) {
        const CellAge age = AgeAt(h, WorldColumns + view.CellAt(x, y));
        const uint32_t colours[] = {DeadColour, GoneColour, NewbornColour, LiveColour};
        const bool grid = view.OnGridLine(x, y);
        if (!grid) ++seen[int(age)];
        ASSERT_EQ(aged[size_t(y) * Width + size_t(x)], grid ? GridColour : colours[int(age)]) << x << "," << y;
      }
    }
    for (const int n : seen) EXPECT_GT(n, 0);
  }
}

}  // namespace
}  // namespace tablife::picture
