// PNG pictures of any colour type and depth (libpng, or the browser in the
// web build): grey, palette, truecolour,
// with or without alpha, interlaced or not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "patterns/cell_image.h"

namespace tablife {

// How a PNG the kit writes shows its cells, in a tEXt chunk of keyword
// KitPngKeyword ahead of the pixels: "live=white scale=S grid=no", each cell
// an S x S block, with grid=yes a grey line one pixel wide before each block
// and after the last (the picture is then one pixel wider and taller).
inline constexpr std::string_view KitPngKeyword = "tablife";
struct KitPngLook {
  int scale = 1;
  bool grid = false;
  bool liveWhite = true;
};
std::string KitPngText(const KitPngLook& look);

// A PNG that says it is the kit's (KitPngLook) is read back cell for cell:
// a cell a block, live in the colour it names (lighter or darker than half),
// the grid lines skipped; such a picture whose size is no whole number of
// blocks is refused. In any other PNG, as for BMP, a pixel is live when its
// colour is darker than half: luminance 0.299 R + 0.587 G + 0.114 B below
// 127.5 of the 8-bit sRGB values. A pixel that is not opaque is first laid
// over white, so that a transparent ground reads as dead and only what is
// drawn on it counts. Fails with libpng's reason.
bool ParsePng(std::string_view bytes, CellImage* image, std::string* error);

// The file begins with PNG's 8-byte signature.
bool HasPngMagic(std::string_view bytes);

#ifdef __EMSCRIPTEN__
// The web build has no libpng: the page's browser decodes a PNG, and hands
// its pixels over before ParsePng reads the same bytes, which then reads
// them by the same rule.
// Whether ParsePng of `bytes` would want pixels it was not given yet: a PNG
// whose header passes every check made before a pixel is read.
bool PngWantsPixels(std::string_view bytes);
// The pixels of `bytes`, `width` x `height` of 8-bit sRGB RGBA, row by row,
// not premultiplied; or, with no pixels, the browser's reason for failing
// (ParsePng then fails with it). Only the last picture given is kept.
void GivePngPixels(std::string_view bytes, uint32_t width, uint32_t height, std::vector<uint8_t> rgba,
                   std::string failure);
#endif

}  // namespace tablife
