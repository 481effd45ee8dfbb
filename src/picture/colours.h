// The colours the windows show, as 32-bit ARGB pixels: a live cell white, a
// dead one black, and the grid between cells, when cells are large enough
// for one, dark grey; a selection's outline blue.
#pragma once

#include <cstdint>

namespace tablife::picture {

inline constexpr uint32_t LiveColour = 0xFFFFFFFFu;
inline constexpr uint32_t DeadColour = 0xFF000000u;
inline constexpr uint32_t GridColour = 0xFF383838u;
// Colour by age (cell_history.h): an old live cell as LiveColour, a newborn
// one a warm white, a cell that lived and died a dim blue, as a history of
// where the pattern went. Dim enough that a grey reading of the window still
// tells live (128 and up) from dead.
inline constexpr uint32_t NewbornColour = 0xFFFFD860u;
inline constexpr uint32_t GoneColour = 0xFF283C64u;
// The outline of a selection, and the viewer's status line under the world.
inline constexpr uint32_t SelectionColour = 0xFF30A0FFu;
inline constexpr uint32_t StatusBackground = 0xFF202830u;
inline constexpr uint32_t StatusText = 0xFFE0E0E0u;

}  // namespace tablife::picture
