// When a world first comes back: the first generation T whose world (rows 1
// to 478) appears again, and the smallest period P with which it does. On a
// torus every world does in the end.
//
// Reading the world between generations costs far more than a generation of
// a kernel that skips what does not change (a hash of the kernel's own rows,
// about a microsecond, against some nanoseconds for settled ash), so the
// search reads it rarely, and never publishes: in rounds of growing reach N it hashes sqrt(N)
// consecutive generations, then every sqrt(N)-th generation after them, and
// every difference from 1 to N lies between one of the first and one of the
// second (baby steps, giant steps). A hash that matches is a candidate: the
// world then is copied and run on, and the first divisor of the candidate
// period after which a full comparison finds it again is the period. Looks
// a multiple of the period apart whose hashes differ prove their earlier
// generation part of the transient; from the latest world saved before that,
// two engines P generations apart are compared every so often, then
// generation by generation over the last stretch. The search computes a
// small multiple of T + P generations (about T + P for a soup that settles).
#pragma once

#include <cstdint>

#include "core/engine.h"
#include "sim/headless_run.h"

namespace tablife {

struct CycleResult {
  bool found = false;        // transient + period is at most the limit
  bool interrupted = false;  // stopped before an answer
  int64_t transient = 0;
  int64_t period = 0;
  int64_t computed = 0;  // generations computed, on every engine
  // Of those, the ones of the period's search from generation 0 on one
  // engine; the rest went to the two engines that found the transient,
  // which started from the world of generation transientFrom.
  int64_t periodGenerations = 0;
  int64_t transientFrom = 0;
};

// Searches from the engine's world at generation 0 (loaded, kernel chosen)
// for a cycle with transient + period at most `limit`. On success the
// engine holds the world of generation `transient`. `ahead`, when given, is
// the second engine of the transient's search: the same table and kernel as
// `engine`, kept by a caller that searches often (a kernel costs more to make
// than a settled soup's whole search); its world is overwritten.
CycleResult FindCycle(Engine& engine, int64_t limit, Stepper& stepper, Engine* ahead = nullptr);

// A 64-bit hash of the world rows of a plane (offset 0 of rows 0 to 479), the
// same on every processor.
uint64_t WorldHash(const uint8_t* plane);

}  // namespace tablife
