/*
 * Loads a table and a pattern into the caller's engine, steps it a given number of times and
 * reports the count, time, population and kernel. Only the stepping lies between the two clock
 * readings.
 */
#include "headless_run.h"

#include <chrono>

#include "io/pattern_file.h"
#include "io/rule_table_file.h"

namespace tablife::kit {

bool RunHeadless(Engine& engine, const char* rulePath, const char* patternPath, int64_t generations,
                 std::string_view kernel, RunResult* result, std::string* error) {
  LoadRuleTable(engine.Table(), rulePath);
  // A refused kernel returns before the pattern is loaded and leaves result untouched.
  if (!engine.ChooseKernel(kernel, error)) return false;
  LoadPattern(engine.Grid(), engine.Plane(), patternPath);
  engine.ResetGeneration();

  const auto start = std::chrono::steady_clock::now();
  for (int64_t g = 0; g < generations; ++g) engine.Step();
  const auto stop = std::chrono::steady_clock::now();
  engine.Publish();

  result->generations = engine.Generation();
  result->seconds = std::chrono::duration<double>(stop - start).count();
  result->population = engine.Population();
  result->kernel = engine.ActiveKernel().Name();
  return true;
}

}  // namespace tablife::kit
