// The literal generation step against an independent cell-by-cell model of
// the world, and the combination of entries on small hand-worked cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/reference_step.h"
#include "core/world.h"
#include "support/life_model.h"

namespace tablife {
namespace {

using testing::Conway;
using testing::LifeModel;
using testing::LifeRule;

struct World {
  GridStorage storage;
  uint8_t plane[PlaneBytes];
  uint16_t carry = 0;
  uint8_t* grid() { return storage.Row0(); }

  // As the loader leaves it: grid and plane equal, halo bytes whatever.
  void Load(const std::vector<uint8_t>& rows, uint8_t before = 0xA5, uint8_t after = 0x5A) {
    std::memcpy(grid(), rows.data(), PlaneBytes);
    std::memcpy(plane, rows.data(), PlaneBytes);
    grid()[-1] = before;
    grid()[PlaneBytes] = after;
  }
  void Step(const std::vector<uint8_t>& table) { ReferenceStep(table.data(), grid(), plane, carry); }
};

std::vector<uint8_t> RandomRows(uint32_t seed, double density) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution live(density);
  std::vector<uint8_t> rows(PlaneBytes);
  for (auto& b : rows)
    for (int j = 0; j < 8; ++j) b = static_cast<uint8_t>(b << 1 | live(rng));
  return rows;
}

// Runs the step and the model side by side, comparing every generation: the
// world rows, the copy-back, and rows 0 and 479 of the plane, which keep the
// loaded rows except for the last cell of row 0, which collects the new state
// of the last cell of row 478.
void ExpectStepMatchesModel(const std::vector<uint8_t>& rows, LifeRule rule, int generations) {
  const auto table = testing::MakeLifeTable(rule);
  World world;
  world.Load(rows);
  LifeModel model = LifeModel::FromGrid(world.grid());
  std::vector<uint8_t> edgeRows(rows.begin(), rows.begin() + RowBytes);
  edgeRows.insert(edgeRows.end(), rows.end() - RowBytes, rows.end());
  for (int g = 1; g <= generations; ++g) {
    world.Step(table);
    model.Step(rule);
    ASSERT_EQ(LifeModel::FromGrid(world.grid()), model) << "generation " << g;
    ASSERT_EQ(std::memcmp(world.grid(), world.plane, PlaneBytes), 0) << "copy-back, generation " << g;
    ASSERT_EQ(world.carry, 0);
    if (model.Get(478, 639)) edgeRows[79] |= 1;
    ASSERT_EQ(std::memcmp(world.plane, edgeRows.data(), RowBytes), 0) << "plane row 0, generation " << g;
    ASSERT_EQ(std::memcmp(world.plane + 479 * RowBytes, edgeRows.data() + RowBytes, RowBytes), 0)
        << "plane row 479, generation " << g;
  }
}

TEST(GenerationStep, RandomSoupsFollowTheModelWhateverTheHaloRowsHold) {
  struct Case {
    uint32_t seed;
    double density;
    LifeRule rule;
  };
  const Case cases[] = {
      {1, 0.5, Conway},
      {2, 0.3, Conway},
      {3, 0.4, {(1u << 3) | (1u << 6), (1u << 2) | (1u << 3)}},  // HighLife
      {4, 0.05, {1u << 2, 0}},                                    // Seeds: fast growth, many carries
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    ExpectStepMatchesModel(RandomRows(c.seed, c.density), c.rule, 12);
  }
}

// A glider is placed with its 3x3 box at (row, col) in screen rows and
// columns and travels the given way; each crosses an edge or a corner within
// the generations run, through the horizontal ring's row shift, the vertical
// ring and both single halo bytes.
TEST(GenerationStep, GlidersCrossEveryEdgeAndCorner) {
  // The south-east glider; the others are its mirror images.
  const int shape[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
  struct Place {
    int row, col;
    bool flipRows, flipCols;
  };
  const Place places[] = {
      {1, 0, true, true},       // top-left corner, heading up-left
      {1, 637, true, false},    // top-right corner, heading up-right
      {476, 0, false, true},    // bottom-left corner, heading down-left
      {476, 637, false, false}, // bottom-right corner, heading down-right
      {200, 637, false, false}, // right edge: re-enters a row lower on the left
      {200, 0, true, true},     // left edge
      {1, 300, true, false},    // top edge
      {476, 300, false, true},  // bottom edge
  };
  std::vector<uint8_t> rows(PlaneBytes);
  std::mt19937 rng(7);
  for (int i = 0; i < RowBytes; ++i) rows[i] = static_cast<uint8_t>(rng());  // junk in row 0
  for (int i = 0; i < RowBytes; ++i) rows[479 * RowBytes + i] = static_cast<uint8_t>(rng());
  LifeModel model;
  for (const auto& p : places)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        model.Set(p.row + r, p.col + c, shape[p.flipRows ? 2 - r : r][p.flipCols ? 2 - c : c]);
  model.ToGrid(rows.data());
  ExpectStepMatchesModel(rows, Conway, 40);
}

// Cells whose birth depends on one neighbour reached only through a single
// halo byte or through the row shift of the horizontal ring.
TEST(GenerationStep, CornerCellsTakeTheirNeighboursThroughTheHaloBytes) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> live;  // screen row, column
    int row, col;                           // the cell born
  };
  const Case cases[] = {
      {"first cell of row 1: upper left is the last cell of row 477", {{477, 639}, {1, 1}, {2, 0}}, 1, 0},
      {"first cell of row 1: left is the last cell of row 478", {{478, 639}, {1, 1}, {2, 0}}, 1, 0},
      {"last cell of row 478: lower right is the first cell of row 2", {{2, 0}, {478, 638}, {477, 639}}, 478, 639},
      {"last cell of row 478: right is the first cell of row 1", {{1, 0}, {478, 638}, {477, 639}}, 478, 639},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LifeModel start;
    for (auto [r, col] : c.live) start.Set(r, col, true);
    LifeModel expected = start;
    expected.Step(Conway);
    ASSERT_TRUE(expected.Get(c.row, c.col));  // the model agrees it is born
    std::vector<uint8_t> rows(PlaneBytes);
    start.ToGrid(rows.data());
    World world;
    world.Load(rows, 0, 0);
    world.Step(testing::MakeLifeTable(Conway));
    EXPECT_EQ(LifeModel::FromGrid(world.grid()), expected);
  }
}

// One live cell at row 200 and a table that is 0 except at one index: the
// combination of a, m and r for entries above 7, byte by byte.
TEST(GenerationStep, EntriesAboveSevenCombineIntoNeighbouringCellsAndTheCarry) {
  constexpr int Row = 200, Byte = 40, P = Row * RowBytes + Byte;
  struct Case {
    const char* what;
    uint8_t cell;  // the live byte at P
    int index;     // the only nonzero entry
    uint8_t entry;
    std::vector<std::pair<int, uint8_t>> expected;  // nonzero world bytes after one generation
  };
  // Cell 3 alone is the middle window's column 3 (index 64); cell 7 alone is
  // the right window's column 4 (index 32) and the next position's left
  // window column 2 (index 128).
  const Case cases[] = {
      {"m3 makes cell 0 live", 0x10, 64, 8, {{P, 0x80}}},
      {"m4 is the carry into the byte before", 0x10, 64, 16, {{P - 1, 0x01}}},
      {"m2..m0 are cells 1..3", 0x10, 64, 7, {{P, 0x70}}},
      {"m5..m7 take no part", 0x10, 64, 0xE0, {}},
      {"r6 makes cell 0 live", 0x01, 32, 64, {{P, 0x80}}},
      {"r7 is the carry", 0x01, 32, 128, {{P - 1, 0x01}}},
      {"r3 makes cell 3 live", 0x01, 32, 8, {{P, 0x10}}},
      {"a0 is cell 0 of the next byte", 0x01, 128, 1, {{P + 1, 0x80}}},
      {"a1 is the carry: the last cell of this byte", 0x01, 128, 2, {{P, 0x01}}},
      {"a2 contributes nothing", 0x01, 128, 4, {}},
      {"a above 3 contributes nothing", 0x01, 128, 0x7C, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> table(RuleTableSize);
    table[c.index] = c.entry;
    std::vector<uint8_t> rows(PlaneBytes);
    rows[P] = c.cell;
    World world;
    world.Load(rows, 0, 0);
    world.Step(table);
    std::vector<uint8_t> expected(PlaneBytes);
    for (auto [offset, value] : c.expected) expected[offset] = value;
    EXPECT_EQ(std::memcmp(world.grid(), expected.data(), PlaneBytes), 0);
    EXPECT_EQ(std::memcmp(world.plane, expected.data(), PlaneBytes), 0);
  }
}

// With entry 0 not 0, an empty byte position visited only for a pending carry
// looks up entry 0 three times.
TEST(GenerationStep, NonzeroEntryZeroActsOnlyWhereACarryIsPending) {
  constexpr int Row = 200, Byte = 40, P = Row * RowBytes + Byte;
  std::vector<uint8_t> rows(PlaneBytes);
  World empty;
  std::vector<uint8_t> table(RuleTableSize);
  table[0] = 5;
  empty.Load(rows, 0, 0);
  empty.Step(table);
  EXPECT_EQ(std::memcmp(empty.plane, rows.data(), PlaneBytes), 0) << "an empty world stays empty";

  // Cell 7 at P gives the position after it a = 2, hence a carry; the
  // position after that is empty but visited: 5, 5, 5 make 11011010, carry 0.
  table[128] = 2;
  rows[P] = 0x01;
  World world;
  world.Load(rows, 0, 0);
  world.Step(table);
  EXPECT_EQ(world.grid()[P + 2], 0xDA);
  EXPECT_EQ(world.grid()[P + 3], 0x00) << "the chain ends with a carry of 0";

  // With every entry 7 every visited position carries, so from the first one
  // (the row above the live cell) every byte position behind it is visited,
  // row after row, to the last cell of row 478.
  std::fill(table.begin(), table.end(), uint8_t{7});
  World chained;
  chained.Load(rows, 0, 0);
  chained.Step(table);
  // The first carry is the last cell of the byte before the first position.
  constexpr int FirstVisited = P - RowBytes;
  for (int offset = RowBytes; offset < 479 * RowBytes; ++offset) {
    const int expected = offset < FirstVisited - 1 ? 0x00 : offset == FirstVisited - 1 ? 0x01 : 0xFF;
    ASSERT_EQ(chained.grid()[offset], expected) << offset;
  }
}

}  // namespace
}  // namespace tablife
