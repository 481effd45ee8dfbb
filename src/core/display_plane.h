// The display plane: the one picture the window shows, and the generation
// step's second buffer. 480 rows of 80 bytes at the same offsets and in the
// same bit order as the cell grid (most significant bit = leftmost pixel,
// set = white).
#pragma once

#include <cstdint>
#include <cstring>

#include "core/world.h"

namespace tablife {

extern uint8_t DisplayPlane[PlaneBytes];

// DisplayPlane once the program's engine has published its world into it
// (Engine::Publish), for a frame of the window. Call it between generations.
const uint8_t* PublishedDisplayPlane();

inline void WritePlaneByte(uint8_t* plane, int offset, uint8_t value) { plane[offset] = value; }
inline void OrPlaneByte(uint8_t* plane, int offset, uint8_t value) { plane[offset] |= value; }
// All 38,400 bytes from offset 0 upward into `out`.
inline void ReadPlane(const uint8_t* plane, uint8_t* out) { std::memcpy(out, plane, PlaneBytes); }

}  // namespace tablife
