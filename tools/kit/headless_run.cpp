#include "headless_run.h"

#include <chrono>

#include "core/kernel.h"
#include "core/world.h"
#include "core/display_plane.h"
#include "io/pattern_file.h"
#include "io/rule_table_file.h"

namespace tablife::kit {

bool IsKernelName(std::string_view name) {
  if (name == "auto") return true;
  for (const std::string& known : KernelNames())
    if (known == name) return true;
  return false;
}

std::string KernelNameList() {
  std::string list = "auto";
  for (const std::string& known : KernelNames()) list += ", " + known;
  return list;
}

bool RunHeadless(const char* rulePath, const char* patternPath, int64_t generations, std::string_view kernel,
                 RunResult* result, std::string* error) {
  static uint8_t table[RuleTableSize];
  RuleTable = table;
  LoadRuleTable(RuleTable, rulePath);
  pendingCarry = 0;
  LoadPattern(CellGrid, DisplayPlane, patternPath);
  generationCount = 0;

  std::string why;
  std::unique_ptr<Kernel> stepper = MakeKernel(kernel, RuleTable, &why);
  if (!stepper) {
    if (error) *error = std::string("kernel '").append(kernel) + "' cannot run this rule table: " + why;
    return false;
  }

  const auto start = std::chrono::steady_clock::now();
  for (int64_t g = 0; g < generations; ++g) {
    ++generationCount;
    stepper->Step(CellGrid, DisplayPlane);
  }
  const auto stop = std::chrono::steady_clock::now();

  result->generations = generationCount;
  result->seconds = std::chrono::duration<double>(stop - start).count();
  int64_t population = 0;
  for (int offset = RowBytes; offset < (GridRows - 1) * RowBytes; ++offset)
    population += __builtin_popcount(DisplayPlane[offset]);
  result->population = population;
  return true;
}

}  // namespace tablife::kit
