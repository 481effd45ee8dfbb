// The colours the windows show, as 32-bit ARGB pixels: a live cell white, a
// dead one black, and the grid between cells, when cells are large enough
// for one, dark grey.
#pragma once

#include <cstdint>

namespace tablife::picture {

inline constexpr uint32_t LiveColour = 0xFFFFFFFFu;
inline constexpr uint32_t DeadColour = 0xFF000000u;
inline constexpr uint32_t GridColour = 0xFF383838u;

}  // namespace tablife::picture
