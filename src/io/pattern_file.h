// The start pattern file: 61 bytes that are never examined, then 480 rows of
// 80 bytes, the top row first, in the grid's own layout.
#pragma once

#include <cstdint>

#include "io/io_check.h"

namespace tablife {

inline constexpr int PatternSkipBytes = 61;
inline constexpr int PatternFileBytes = PatternSkipBytes + 480 * 80;  // 38,461

// Reads the pattern into rows 0..479 of `grid` (offset 0 = row 0, byte 0),
// drawing each byte into `plane` as it arrives; every failure ends the run
// through ErrorStop, with the bytes before the failing one stored and drawn.
void LoadPattern(uint8_t* grid, uint8_t* plane, const char* path = "1.bmp");

// The same load for a caller that goes on: false, with the number and place
// the stop would have had, and grid and plane as the stop would have left them.
bool TryLoadPattern(uint8_t* grid, uint8_t* plane, const char* path, IoFailure* failure);

}  // namespace tablife
