// Plaintext (.cells): '!' comment lines, then one line a row, '.' dead and
// 'O' live ('o' and '*' are taken for live too).
#pragma once

#include <string>
#include <string_view>

#include "patterns/cell_image.h"

namespace tablife {

// Fails with the line and column of the fault.
bool ParseCells(std::string_view text, CellImage* image, std::string* error);

// Whether a file's first line that is not blank begins plaintext: a '!'
// comment or a row of cells.
bool StartsLikeCells(std::string_view firstLine);

}  // namespace tablife
