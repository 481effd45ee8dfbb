// What a pattern reader gives, and what every reader is: the one interface
// between the readers (one file a format) and formats.h, which knows them all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/golly_grid.h"

namespace tablife {

// A rectangle of cells read from a file, row by row, 1 = live.
struct CellImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> cells;
  std::string format;  // the name of its row in the format table: "RLE", "plaintext", "BMP", ...
  std::string rule;    // the rule the file names, if any; never applied
  std::string note;    // what the reader had to leave out or change, for the user (a LifeHistory file's marks)
  // Where Golly puts the top-left cell of the picture, when the file places
  // its cells (a #CXRLE Pos, Life 1.05 and 1.06, macrocell, MCell); none for
  // a picture or a file that leaves its place to the reader.
  std::optional<GollyPoint> gollyTopLeft;
  bool At(int x, int y) const { return cells[static_cast<size_t>(y) * width + x] != 0; }
};

// A reader accepts a pattern of at most the screen's 640 x 480 cells, or
// returns false and sets `error` (with the line, or the byte offset, of the
// fault) when the input is malformed or too big.
using PatternReader = bool (*)(std::string_view input, CellImage* image, std::string* error);

}  // namespace tablife
