/*
 * Keeps three planes in step: Reset fills them all from one frame, and Add shifts the current one
 * back and gathers its live bits.
 */
#include "picture/cell_history.h"

#include <cstddef>

#include "core/world.h"

namespace tablife::picture {

void CellHistory::Reset(const uint8_t* plane, int64_t generation) {
  now_.assign(plane, plane + PlaneBytes);
  before_ = now_;
  seen_ = now_;
  generation_ = generation;
}

void CellHistory::Add(const uint8_t* plane, int64_t generation) {
  if (Empty()) return Reset(plane, generation);
  if (generation == generation_) return;
  // The swap must come first, or the previous frame would be overwritten.
  now_.swap(before_);
  now_.assign(plane, plane + PlaneBytes);
  for (std::size_t i = 0; i < std::size_t(PlaneBytes); ++i) seen_[i] |= plane[i];
  generation_ = generation;
}

}  // namespace tablife::picture
