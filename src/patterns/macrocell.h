// Macrocell, the quadtree format Golly writes ("[M2]"): '#' lines (#R rule,
// #G generation, #C comments), then one node a line, each numbered by its
// place from 1, 0 standing for an empty node: 8 x 8 leaves as rows of '.'
// dead and '*' live ended by '$', and "K NW NE SW SE", a 2^K x 2^K square of
// four earlier nodes (at K = 1, of four cell states). The last node is the
// whole pattern, placed as Golly places it: its 2^K columns from -2^(K-1),
// its rows from 1 - 2^(K-1).
#pragma once

#include <string>
#include <string_view>

#include "patterns/cell_image.h"

namespace tablife {

// The deepest tree read: 2^11 = 2048 cells a side. A pattern of the
// 640 x 480 screen needs level 10 when centred as Golly keeps the world; one
// that Golly placed with its top-left cell at its origin (an RLE without a
// position) needs level 11.
inline constexpr int MaxMacrocellLevel = 11;

// The picture is the bounding box of the live cells, its gollyTopLeft where
// Golly puts it. Fails with the line of
// the fault, and for a node that refers to itself or to a later one (a loop or
// a forward pointer), that nests deeper than MaxMacrocellLevel, or whose
// children are of the wrong level. The rule of a #R line goes into
// image->rule. A LifeHistory file's states are read as LifeHistoryState says.
bool ParseMacrocell(std::string_view text, CellImage* image, std::string* error);

// The file begins with "[M2]".
bool HasMacrocellMagic(std::string_view bytes);

}  // namespace tablife
