// RLE, the run-length format most Life software writes: '#' comment lines,
// the header "x = WIDTH, y = HEIGHT[, rule = RULE]", then runs of b (dead)
// and o (live) cells, '$' at each row's end and '!' at the pattern's.
#pragma once

#include <string>
#include <string_view>

#include "patterns/cell_image.h"

namespace tablife {

// Fails with the line and column of the fault. The rule the file names (in
// the header or a "#r" line) goes into image->rule and is never applied.
// With rule LifeHistory the states A to F are read as LifeHistoryLive says,
// image->rule is Life's and image->note says so. A "#CXRLE Pos=X,Y" line
// gives image->gollyTopLeft.
bool ParseRle(std::string_view text, CellImage* image, std::string* error);

// Whether a file's first line that is not blank begins RLE: a '#' comment (but
// not a "#Life" or "#MCell" line, which begin other formats) or the "x = "
// header.
bool StartsLikeRle(std::string_view firstLine);

}  // namespace tablife
