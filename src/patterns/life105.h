// Life 1.05: "#Life 1.05", '#' lines (#D description, #N for Conway's rule,
// #R SURVIVAL/BIRTH), then blocks of rows of '.' dead and '*' live cells, each
// block after "#P X Y", the place of its top-left cell in Golly's coordinates
// (a bare "#P" goes on below the block before it; the first block is at 0 0).
#pragma once

#include <string>
#include <string_view>

#include "patterns/cell_image.h"

namespace tablife {

// The picture is the bounding box of the live cells, its gollyTopLeft the
// box's corner. Fails with the line and
// column of the fault. The rule of a #R line goes into image->rule.
bool ParseLife105(std::string_view text, CellImage* image, std::string* error);

// The first line begins "#Life 1.05".
bool StartsLikeLife105(std::string_view firstLine);

}  // namespace tablife
