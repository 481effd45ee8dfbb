// The whole course of a run: rule table, display, start pattern, generations
// until a key, the count.
#pragma once

#include "run/platform.h"

namespace tablife {

[[noreturn]] void RunSimulation(Platform& platform);

}  // namespace tablife
