// Flags raised by the window thread, the terminal watcher and the signal
// handlers, read by the run loop with one relaxed load per generation.
#pragma once

#include <atomic>
#include <cstdint>

namespace tablife {

enum PendingEvent : uint32_t {
  KeyPending = 1u << 0,    // a key waits in the window or the terminal
  BreakPending = 1u << 1,  // the break combination was pressed
  FrameWanted = 1u << 2,   // the window wants a copy of the plane
  Loading = 1u << 3,       // raised by the platform until the first poll: the files were loading
};

// Lock-free, so the signal handlers may raise flags.
extern std::atomic<uint32_t> pendingEvents;
static_assert(std::atomic<uint32_t>::is_always_lock_free);

}  // namespace tablife
