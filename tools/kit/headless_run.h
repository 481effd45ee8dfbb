// The program's engine without a window: the same loaders, the same kernels,
// the same program-wide grid, plane and rule table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tablife::kit {

struct RunResult {
  int64_t generations = 0;
  double seconds = 0;  // the generations alone, not the loading
  int64_t population = 0;  // live cells of rows 1 to 478
};

// Whether `name` is "auto" or one of the kernel names the engine knows.
bool IsKernelName(std::string_view name);
std::string KernelNameList();

// Loads the rule table and then the pattern with the program's loaders (a
// failed load ends the process through the program's failure stop, with its
// report and status), runs `generations` generations with kernel `kernel` and
// leaves the result in DisplayPlane and CellGrid. Returns false, with
// `error`, when the kernel cannot run this table.
bool RunHeadless(const char* rulePath, const char* patternPath, int64_t generations, std::string_view kernel,
                 RunResult* result, std::string* error);

}  // namespace tablife::kit
