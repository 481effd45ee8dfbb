// Life 1.06: "#Life 1.06", then one live cell a line, "X Y", in Golly's
// coordinates (x to the right, y downward).
#pragma once

#include <string>
#include <string_view>

#include "patterns/cell_image.h"

namespace tablife {

// The picture is the bounding box of the live cells, its gollyTopLeft the
// box's corner. Fails with the line and
// column of the fault.
bool ParseLife106(std::string_view text, CellImage* image, std::string* error);

// The first line begins "#Life 1.06".
bool StartsLikeLife106(std::string_view firstLine);

}  // namespace tablife
