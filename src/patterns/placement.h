// A picture put on the world, and the pattern file that holds it (the
// layout of 1.bmp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "patterns/cell_image.h"

namespace tablife {

// Rows 0..479 of the world, 80 bytes a row, most significant bit leftmost:
// the grid's own layout (PlaneBytes bytes).
using Plane = std::vector<uint8_t>;
Plane EmptyPlane();

struct Placement {
  bool centred = true;
  int x = 0;  // column of the top-left cell, 0..639
  int y = 0;  // screen row of the top-left cell
  bool allowHalo = false;  // rows 0..479 instead of the world rows 1..478
};

// Puts `image` on an empty plane: centred on the world rows (the halo rows
// too with allowHalo), or with its top-left cell at (x, y). Fails when it does
// not fit or (x, y) lies outside the rows allowed.
bool PlaceImage(const CellImage& image, const Placement& placement, Plane* plane, std::string* error);

// The pattern file of `plane`: PatternSkipBytes zero bytes, then the plane.
std::string EncodePatternFile(const Plane& plane);

// The plane of a pattern or result file: its bytes 61 to 38,460, read the way
// the program reads them. Fails when the file is shorter.
bool ReadPatternFile(const std::string& path, Plane* plane, std::string* error);

}  // namespace tablife
