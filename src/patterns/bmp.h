// Windows BMP pictures: 1, 2, 4, 8, 16, 24 or 32 bits per pixel, bottom-up or
// top-down, uncompressed or (at 16 and 32 bits) with colour bit fields.
#pragma once

#include <string>
#include <string_view>

#include "patterns/cell_image.h"

namespace tablife {

// A pixel is live when its colour is darker than half: luminance
// 0.299 R + 0.587 G + 0.114 B below 127.5 (for palette images, the colour of
// its palette entry). So black on white reads as live cells on dead ground.
// Fails with the byte offset of the fault.
bool ParseBmp(std::string_view bytes, CellImage* image, std::string* error);

// The file begins with "BM".
bool HasBmpMagic(std::string_view bytes);

}  // namespace tablife
