#include "run/events.h"

namespace tablife {

std::atomic<uint32_t> pendingEvents{0};

}  // namespace tablife
