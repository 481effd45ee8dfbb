// The colours the windows show, as 32-bit ARGB pixels: a live cell white, a
// dead one black, and the grid between cells, when cells are large enough
// for one, dark grey; a selection's outline blue.
#pragma once

#include <cstdint>

namespace tablife::picture {

inline constexpr uint32_t LiveColour = 0xFFFFFFFFu;
inline constexpr uint32_t DeadColour = 0xFF000000u;
inline constexpr uint32_t GridColour = 0xFF383838u;
// The outline of a selection, and the viewer's status line under the world.
inline constexpr uint32_t SelectionColour = 0xFF30A0FFu;
inline constexpr uint32_t StatusBackground = 0xFF202830u;
inline constexpr uint32_t StatusText = 0xFFE0E0E0u;

}  // namespace tablife::picture
