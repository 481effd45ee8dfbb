// Start patterns from the formats Life software uses. A reader per format
// lives in formats/; ImportPatternFile tells the formats apart and hands the
// file to its reader. placement.h puts the picture on the world and writes
// the pattern file, random_soup.h makes soups instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tablife::kit {

// A rectangle of cells read from a file, row by row, 1 = live.
struct CellImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> cells;
  std::string format;  // "RLE", "plaintext", "BMP", "PBM"
  std::string rule;    // the rule an RLE file names, if any; never applied
  bool At(int x, int y) const { return cells[static_cast<size_t>(y) * width + x] != 0; }
};

// What every reader in formats/ is: it accepts a pattern of at most the
// screen's 640 x 480 cells, or returns false and sets `error` (with the line,
// or the byte offset, of the fault) when the input is malformed or too big.
using PatternReader = bool (*)(std::string_view input, CellImage* image, std::string* error);

// Reads `path` and picks the reader: BMP and PBM by their magic bytes, then
// .rle and .cells by the name, then by the content ('!' lines are plaintext,
// '#' lines or an "x = " header RLE). A failure names `path`.
bool ImportPatternFile(const std::string& path, CellImage* image, std::string* error);

}  // namespace tablife::kit
