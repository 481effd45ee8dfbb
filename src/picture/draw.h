// The plane as pixels: 32-bit ARGB in the colours of colours.h, `pitch`
// bytes from one row of pixels to the next.
#pragma once

#include <cstdint>

#include "picture/cell_history.h"
#include "picture/selection.h"
#include "picture/viewport.h"

namespace tablife::picture {

// All 480 rows of `plane` (halo rows too) at one pixel a cell, 640 x 480
// pixels: the program's own window.
void DrawPlane(const uint8_t* plane, uint32_t* pixels, int pitch);

// The world rows of `plane` as `view` shows them across `width` x `height`
// pixels, grid lines included.
void DrawView(const uint8_t* plane, const Viewport& view, uint32_t* pixels, int width, int height, int pitch);
// The same, coloured by age: the world is `ages.Now()`.
void DrawView(const CellHistory& ages, const Viewport& view, uint32_t* pixels, int width, int height, int pitch);

// The outline of `selection` over pixels DrawView drew with the same
// `view`: the outer pixel edge of the rectangle's border cells (the whole
// cell at one pixel a cell), wherever the view shows them.
void DrawSelection(const Selection& selection, const Viewport& view, uint32_t* pixels, int width, int height,
                   int pitch);

}  // namespace tablife::picture
