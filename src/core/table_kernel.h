// The table kernel: any table whose entry 0 is 0, three look-ups per byte as
// the reference does them, with the window indices formed a word at a time,
// rows with an empty neighbourhood passed over, and the rows split across a
// pool of threads when the live area is large enough to pay for them.
#pragma once

#include <cstdint>
#include <memory>

#include "core/kernel.h"

namespace tablife {

// `threads` = 0: as many as the processor has, at most 8; 1: the calling
// thread only.
std::unique_ptr<Kernel> MakeTableKernel(const uint8_t* table, int threads = 0);

// The number of processors this process may run on.
int AvailableCores();

}  // namespace tablife
