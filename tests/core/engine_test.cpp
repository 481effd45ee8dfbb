// Engines side by side: each owns its world, none disturbs another or the
// program's, and the program's engine is the program-wide state itself.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/display_plane.h"
#include "core/engine.h"
#include "core/rule_class.h"
#include "core/splitmix.h"

namespace tablife {
namespace {

void Soup(Engine& engine, uint64_t seed) {
  SplitMix random(seed);
  for (int offset = 0; offset < PlaneBytes; ++offset) engine.Grid()[offset] = static_cast<uint8_t>(random());
  std::memcpy(engine.Plane(), engine.Grid(), PlaneBytes);
}

std::vector<uint8_t> PlaneOf(const Engine& engine) { return {engine.Plane(), engine.Plane() + PlaneBytes}; }

TEST(Engine, InterleavedEnginesEndWhereEachEndsAlone) {
  // Conway on the fast kernel, and a table with entry 0 set on the reference,
  // with its carry between byte positions.
  auto life = [](Engine& e) { FillLifeLikeTable({1u << 3, (1u << 2) | (1u << 3)}, e.Table()); };
  auto odd = [](Engine& e) {
    SplitMix random(5);
    for (int i = 0; i < RuleTableSize; ++i) e.Table()[i] = static_cast<uint8_t>(random() & 7);
    e.Table()[0] = 3;
  };
  constexpr int Generations = 20;
  std::vector<uint8_t> alone[2];
  for (int which = 0; which < 2; ++which) {
    Engine e;
    (which ? odd : life)(e);
    ASSERT_TRUE(e.ChooseKernel(which ? "reference" : "auto"));
    Soup(e, 10 + which);
    for (int g = 0; g < Generations; ++g) e.Step();
    e.Publish();
    alone[which] = PlaneOf(e);
  }
  Engine a, b;
  life(a);
  odd(b);
  ASSERT_TRUE(a.ChooseKernel("auto"));
  ASSERT_TRUE(b.ChooseKernel("reference"));
  Soup(a, 10);
  Soup(b, 11);
  for (int g = 0; g < Generations; ++g) {
    a.Step();
    b.Step();
  }
  EXPECT_EQ(a.Generation(), Generations);
  a.Publish();
  b.Publish();
  EXPECT_EQ(PlaneOf(a), alone[0]);
  EXPECT_EQ(PlaneOf(b), alone[1]);
  EXPECT_EQ(pendingCarry, 0);
}

TEST(Engine, TheProgramsEngineIsTheProgramWideState) {
  Engine& program = Engine::Program();
  EXPECT_EQ(program.Grid(), CellGrid);
  EXPECT_EQ(program.Plane(), DisplayPlane);
  static uint8_t table[RuleTableSize];
  uint8_t* const saved = RuleTable;
  RuleTable = table;
  EXPECT_EQ(program.Table(), table);
  ASSERT_TRUE(program.ChooseKernel("reference"));
  const int64_t before = generationCount;
  program.Step();
  EXPECT_EQ(generationCount, before + 1);
  RuleTable = saved;
}

TEST(Engine, AKernelThatCannotRunTheTableLeavesTheChosenOne) {
  Engine e;
  e.Table()[0] = 2;
  ASSERT_TRUE(e.ChooseKernel("auto"));
  EXPECT_STREQ(e.ActiveKernel().Name(), "chain");
  std::string error;
  EXPECT_FALSE(e.ChooseKernel("table", &error));
  EXPECT_EQ(error, "kernel 'table' cannot run this rule table: its entry 0 is not 0");
  EXPECT_STREQ(e.ActiveKernel().Name(), "chain");
  EXPECT_FALSE(e.ChooseKernel("fastest", &error));
  EXPECT_NE(error.find("unknown kernel 'fastest'"), std::string::npos) << error;
}

// The world a kernel keeps goes to the next one chosen, and a publish hands it
// back: a load written between publishes counts, as it does for the program.
TEST(Engine, TheWorldPassesBetweenKernelsAndBackToTheGrid) {
  auto run = [](const std::vector<const char*>& kernels, bool reload) {
    Engine e;
    FillLifeLikeTable({1u << 3, (1u << 2) | (1u << 3)}, e.Table());
    Soup(e, 21);
    uint64_t seed = 22;
    for (const char* kernel : kernels) {
      if (reload && seed > 22) {
        e.Publish();
        Soup(e, seed);  // a new world between publishes
      }
      ++seed;
      EXPECT_TRUE(e.ChooseKernel(kernel));
      for (int g = 0; g < 15; ++g) e.Step();
    }
    e.Publish();
    return std::vector<uint8_t>(e.Grid() - 1, e.Grid() + PlaneBytes + 1);
  };
  for (bool reload : {false, true}) {
    const auto want = run({"reference", "reference", "reference"}, reload);
    EXPECT_EQ(run({"bitsliced", "table", "bitsliced"}, reload), want) << (reload ? "reloaded" : "carried over");
    EXPECT_EQ(run({"table", "reference", "table"}, reload), want) << (reload ? "reloaded" : "carried over");
  }
}

}  // namespace
}  // namespace tablife
