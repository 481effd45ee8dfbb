// The kit's modules: the parts that need a window (SDL2, X11, fontconfig) or
// draw recordings (Cairo, giflib) are shared objects of their own, opened only
// by the commands that use them, so that every other run starts without
// those libraries. A module lies at a fixed place beside the executable
// (found through /proc/self/exe, the same in the build tree and wherever the
// kit is installed) and hands the kit one table of entry points; the kit
// reaches their code through that table alone.
#pragma once

#include <string>

namespace tablife::kit {

// Raised whenever a module's table changes, so that a kit never runs a module
// built against another layout.
inline constexpr int ModuleInterface = 1;

// What every module's table begins with.
struct ModuleStamp {
  int interface;        // ModuleInterface, as the module was built
  const char* version;  // the kit's version, as the module was built
};

// The table `symbol` of the module `file`, opened on first use and kept open
// (a table begins with its ModuleStamp, checked against the kit's own); null,
// with why in `error` (the file it looked for and what went wrong), when it
// cannot be had.
const void* LoadModule(const char* file, const char* symbol, std::string* error);

}  // namespace tablife::kit
