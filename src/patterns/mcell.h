// MCell, the format of Mirek Wojtowicz's MCell: "#MCell", then '#' lines:
// "#GAME" (the family of rules), "#RULE", "#BOARD WxH" (the board the
// pattern sits in the middle of), "#L" rows of the pattern, and others (#D
// description, #N, #SPEED, #WRAP, colours) that mean nothing to a start
// pattern. A row holds '.' dead, 'A' (or '*') live, letters 'B' to 'X' (with
// a prefix 'a' to 'j' for more) for states above 1, run counts before a
// cell, and '$' at the row's end; a row goes on over "#L" lines until '$'.
#pragma once

#include <string>
#include <string_view>

#include "patterns/cell_image.h"

namespace tablife {

// The picture is the bounding box of the live cells, its gollyTopLeft where
// Golly puts it: rows from 0,0, or with a #BOARD from the board's top-left
// corner, the pattern then moved to the board's middle. Only two-state
// Life-like games are read: "#GAME Life" (or no #GAME), Generations of 2
// states, the rules table of Conway's Life; any other game, and any state
// above 1, is refused saying which. The rule of a #RULE line goes into
// image->rule. Fails with the line and column of the fault.
bool ParseMcell(std::string_view text, CellImage* image, std::string* error);

// The first line begins "#MCell".
bool StartsLikeMcell(std::string_view firstLine);

}  // namespace tablife
