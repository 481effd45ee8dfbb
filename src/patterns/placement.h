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
  bool centred = true;  // none asked for: where the file puts it, else centred
  int x = 0;  // column of the top-left cell, 0..639
  int y = 0;  // screen row of the top-left cell
  bool allowHalo = false;  // rows 0..479 instead of the world rows 1..478
  bool golly = false;      // (x, y) was given in Golly's coordinates (--pos), and messages speak them
};

// Puts `image` on an empty plane. With no placement asked for, a picture
// whose file gives Golly's coordinates (image.gollyTopLeft) goes where Golly
// puts it on this world's grid; one that reaches outside that grid, and any
// other, is centred on the world rows (the halo rows too with allowHalo), and
// `note` (when given) then says why a placed one was not. Else its top-left
// cell goes at (x, y). Fails when it does not fit or (x, y) lies outside the
// rows allowed.
bool PlaceImage(const CellImage& image, const Placement& placement, Plane* plane, std::string* error,
                std::string* note = nullptr);

// Whether the box of `image` at its gollyTopLeft lies on Golly's grid of this
// world; then the column and screen row of its top-left cell.
bool GollyPlaceOf(const CellImage& image, int* column, int* row);

// The pattern file of `plane`: PatternSkipBytes zero bytes, then the plane.
std::string EncodePatternFile(const Plane& plane);

// The plane of a pattern or result file: its bytes 61 to 38,460, read the way
// the program reads them. Fails when the file is shorter.
bool ReadPatternFile(const std::string& path, Plane* plane, std::string* error);

}  // namespace tablife
