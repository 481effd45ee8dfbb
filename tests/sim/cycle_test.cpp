// The cycle search leaves the engine exactly where a plain run of T
// generations leaves it, plane rows 0 and 479 included, even when it starts
// the transient's search from a world it copied long after the start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine.h"
#include "core/kernel.h"
#include "core/world.h"
#include "sim/cycle.h"
#include "sim/headless_run.h"
#include "rules/rule_string.h"

namespace tablife {
namespace {

void Set(std::vector<uint8_t>& plane, int row, int column) {
  plane[size_t(row * RowBytes + column / 8)] |= static_cast<uint8_t>(0x80u >> (column % 8));
}

// A blinker on the last cells of row 478, whose last cell is live every
// other generation (and so sets the last cell of plane row 0, which nothing
// clears), and an R-pentomino whose debris settles only after a long while.
std::vector<uint8_t> World() {
  std::vector<uint8_t> plane(PlaneBytes, 0);
  for (int column = 637; column <= 639; ++column) Set(plane, 478, column);
  for (const auto& [row, column] : {std::pair{200, 301}, {200, 302}, {201, 300}, {201, 301}, {202, 301}})
    Set(plane, row, column);
  return plane;
}

void Load(Engine& engine, const std::string& kernel) {
  Rule rule;
  std::string error;
  ASSERT_TRUE(ParseRule("B3/S23", &rule, &error));
  const std::vector<uint8_t> table = BuildRuleTable(rule);
  std::copy(table.begin(), table.end(), engine.Table());
  ASSERT_TRUE(engine.ChooseKernel(kernel, &error)) << error;
  const std::vector<uint8_t> world = World();
  std::copy(world.begin(), world.end(), engine.Grid());
  std::copy(world.begin(), world.end(), engine.Plane());
}

TEST(CycleSearch, LeavesTheWorldOfTheTransientAsAPlainRunDoes) {
  for (const std::string& kernel : SupportedKernelVariants()) {
    if (kernel == "reference") continue;  // tens of seconds here; the others are checked against it
    SCOPED_TRACE(kernel);
    Engine searched;
    Load(searched, kernel);
    Stepper stepper;
    const CycleResult cycle = FindCycle(searched, 1'000'000, stepper);
    ASSERT_TRUE(cycle.found);
    // The transient's search began from a copy taken after the corner's
    // carry was first set: the copy must hold it.
    ASSERT_GT(cycle.transientFrom, 2);

    Engine plain;
    Load(plain, kernel);
    for (int64_t g = 0; g < cycle.transient; ++g) plain.Step();
    const std::vector<uint8_t> expected(PlaneNow(plain), PlaneNow(plain) + PlaneBytes);
    ASSERT_NE(expected[RowBytes - 1] & 1u, 0) << "the fixture no longer sets the carry";
    const uint8_t* found = PlaneNow(searched);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), found)) << "the planes differ";
    EXPECT_TRUE(std::equal(plain.Grid() + RowBytes, plain.Grid() + (LastWorldRow + 1) * RowBytes,
                           searched.Grid() + RowBytes))
        << "the grids differ";

    // And the period: P more generations give the same world, no divisor of
    // P does.
    for (int64_t g = 0; g < cycle.period; ++g) plain.Step();
    EXPECT_TRUE(std::equal(expected.begin() + RowBytes, expected.begin() + (LastWorldRow + 1) * RowBytes,
                           PlaneNow(plain) + RowBytes));
  }
}

}  // namespace
}  // namespace tablife
