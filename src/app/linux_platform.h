// The run loop's platform on Linux: the SDL2 window, the controlling
// terminal, POSIX standard output and exit.
#pragma once

#include "run/platform.h"

namespace tablife {

// Opens /dev/null on each of standard input, output and error that is
// closed, before anything else takes those numbers: a window's connection on
// descriptor 1 would receive the failure report. Call first in main.
void OpenStandardHandles();

Platform& LinuxPlatform();

}  // namespace tablife
