// The program's engine without a window: the same loaders, the same kernel
// choice and the same step as tablife, on an engine of the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/engine.h"

namespace tablife::kit {

struct RunResult {
  int64_t generations = 0;
  double seconds = 0;      // the generations alone, not the loading
  int64_t population = 0;  // live cells of rows 1 to 478
  std::string kernel;      // the variant that ran
};

// Loads the rule table into `engine` with the program's loader, makes the
// kernel `kernel` for it, loads the pattern and runs `generations`
// generations, in the program's order; the world they leave is the engine's
// grid and plane. A failed load ends the process through the program's
// failure stop, with its report and status. Returns false, with `error`,
// when the kernel cannot run this table.
bool RunHeadless(Engine& engine, const char* rulePath, const char* patternPath, int64_t generations,
                 std::string_view kernel, RunResult* result, std::string* error);

}  // namespace tablife::kit
