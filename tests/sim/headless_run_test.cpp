// The headless run against the literal generation step run here, on its own
// grid and plane, from the same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/kernel.h"
#include "core/reference_step.h"
#include "core/world.h"
#include "sim/headless_run.h"
#include "patterns/placement.h"
#include "patterns/random_soup.h"
#include "rules/rule_string.h"
#include "support/temp_dir.h"
#include "support/test_support.h"

namespace tablife {
namespace {

std::vector<uint8_t> Life() {
  Rule rule;
  std::string error;
  EXPECT_TRUE(ParseRule("B3/S23", &rule, &error));
  return BuildRuleTable(rule);
}

// Any table with entries 0 to 7 and entry 0 = 0: no rule of one 3 x 3
// neighbourhood, so the assignment of window columns to cells matters.
std::vector<uint8_t> RandomTable() {
  std::mt19937 generator(11);
  std::vector<uint8_t> table(RuleTableSize);
  for (uint8_t& entry : table) entry = static_cast<uint8_t>(generator() % 8);
  table[0] = 0;
  return table;
}

// A soup over all 480 rows, the halo rows included (they show through on row
// 0 and 479 of the plane), with live cells at the world's seams.
Plane Start() {
  Plane plane = RandomPlane(0.3, 3, true);
  for (const int offset : {80, 80 + 79, 477 * 80 + 79, 478 * 80, 478 * 80 + 79})
    plane[size_t(offset)] = static_cast<uint8_t>(plane[size_t(offset)] | 0x81);
  return plane;
}

std::vector<uint8_t> StepLiterally(const std::vector<uint8_t>& table, const Plane& start, int generations) {
  GridStorage grid;
  std::vector<uint8_t> plane(start);
  std::copy(start.begin(), start.end(), grid.Row0());
  uint16_t carry = 0;
  for (int g = 0; g < generations; ++g) ReferenceStep(table.data(), grid.Row0(), plane.data(), carry);
  return plane;
}

TEST(HeadlessRun, EndsWhereTheLiteralStepEndsWithEveryKernel) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kit-run-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string rules = (dir / "life.txt").string();
  const std::string pattern = (dir / "1.bmp").string();
  const Plane start = Start();
  std::ofstream(pattern, std::ios::binary) << EncodePatternFile(start);

  const std::vector<uint8_t> tables[] = {Life(), RandomTable()};
  constexpr int Generations = 37;
  for (const std::vector<uint8_t>& table : tables) {
    std::ofstream(rules, std::ios::binary) << FormatRuleTable(table);
    const std::vector<uint8_t> expected = StepLiterally(table, start, Generations);
    long population = 0;
    for (int offset = 80; offset < 479 * 80; ++offset) population += __builtin_popcount(expected[size_t(offset)]);

    for (const std::string& kernel : KernelNames()) {
      SCOPED_TRACE(kernel);
      Engine engine;
      RunResult result;
      std::string error;
      LoadFailure failure;
      bool ran = false;
      const auto stop = test::StopOf([&] {
        ran = RunHeadless(engine, rules.c_str(), pattern.c_str(), Generations, kernel, &result, &failure, &error);
      });
      ASSERT_FALSE(stop.has_value());
      ASSERT_EQ(failure.number, 0);
      if (!ran) {
        // A specialised kernel may decline a table; it must say so.
        EXPECT_NE(kernel, "reference");
        EXPECT_NE(kernel, "auto");
        EXPECT_FALSE(error.empty());
        continue;
      }
      EXPECT_EQ(result.generations, Generations);
      EXPECT_EQ(result.population, population);
      EXPECT_EQ(result.kernel, engine.ActiveKernel().Name());
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), engine.Plane())) << "the plane differs";
      EXPECT_TRUE(std::equal(expected.begin() + 80, expected.end() - 80, engine.Grid() + 80)) << "the grid differs";
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(HeadlessRun, KernelNamesAreCheckedBeforeAnythingLoads) {
  EXPECT_TRUE(IsKernelName("auto"));
  EXPECT_TRUE(IsKernelName("reference"));
  EXPECT_FALSE(IsKernelName("fastest"));
  EXPECT_FALSE(IsKernelName(""));
}

// A refused load comes back as the program's number and place and the file,
// through no stop, and the next load on the same engine goes on as usual.
TEST(HeadlessRun, LoadFailuresComeBackAsValues) {
  testing::TempDir dir;
  const std::string rules = dir.Write("life.txt", "6\r\n7x\r\n");
  const std::string pattern = dir.Write("1.bmp", std::string(100, '\0'));
  const std::string good = dir.Write("good.txt", "0\r\n");
  const std::string goodPattern = dir.Write("good.bmp", EncodePatternFile(Plane(PlaneBytes, 0)));
  const std::string missing = (dir.path() / "missing").string();

  const struct {
    std::string rules, pattern;
    int number;
    ErrorPlace place;
    std::string path;
  } cases[] = {
      {missing, pattern, ErrorFileNotFound, place::RuleFileOpen, missing},
      {rules, pattern, ErrorInvalidNumber, place::RuleFileRecord, rules},
      {good, missing, ErrorFileNotFound, place::PatternFileOpen, missing},
      {good, pattern, ErrorPatternEnded, place::PatternFileRead, pattern},
  };
  Engine engine;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules + " " + c.pattern);
    RunResult result;
    LoadFailure failure;
    std::string error;
    bool ran = true;
    const auto stop = test::StopOf(
        [&] { ran = RunHeadless(engine, c.rules.c_str(), c.pattern.c_str(), 1, "auto", &result, &failure, &error); });
    ASSERT_FALSE(stop.has_value()) << "the load went through the failure stop";
    EXPECT_FALSE(ran);
    EXPECT_EQ(failure.number, c.number);
    EXPECT_EQ(failure.place, c.place);
    EXPECT_EQ(failure.path, c.path);
    EXPECT_EQ(error, "");
    EXPECT_EQ(pendingIoError, 0);

    ASSERT_TRUE(RunHeadless(engine, good.c_str(), goodPattern.c_str(), 1, "auto", &result, &failure, &error))
        << error;
    EXPECT_EQ(failure.number, 0);
    EXPECT_EQ(result.generations, 1);
  }
}

}  // namespace
}  // namespace tablife
