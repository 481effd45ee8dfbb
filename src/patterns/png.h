// PNG pictures of any colour type and depth (libpng): grey, palette, truecolour,
// with or without alpha, interlaced or not.
#pragma once

#include <string>
#include <string_view>

#include "patterns/cell_image.h"

namespace tablife {

// As for BMP, a pixel is live when its colour is darker than half: luminance
// 0.299 R + 0.587 G + 0.114 B below 127.5 of the 8-bit sRGB values. A pixel
// that is not opaque is first laid over white, so that a transparent ground
// reads as dead and only what is drawn on it counts. Fails with libpng's
// reason.
bool ParsePng(std::string_view bytes, CellImage* image, std::string* error);

// The file begins with PNG's 8-byte signature.
bool HasPngMagic(std::string_view bytes);

}  // namespace tablife
