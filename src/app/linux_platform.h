// The run loop's platform on Linux: the SDL2 window, the controlling
// terminal, POSIX standard output and exit.
#pragma once

#include "run/platform.h"

namespace tablife {

Platform& LinuxPlatform();

}  // namespace tablife
