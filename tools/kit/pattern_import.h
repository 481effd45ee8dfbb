// Start patterns from the formats Life software uses. A reader per format
// lives in formats/; ImportPatternFile tells the formats apart and hands the
// file to its reader. placement.h puts the picture on the world and writes
// the pattern file, random_soup.h makes soups instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/world.h"

namespace tablife::kit {

// The most bytes read of a pattern file: more than any valid file of a
// 640 x 480 picture holds, so that nothing valid is refused, and finite, so
// that a huge file, a device or a FIFO that goes on is refused after that many
// bytes instead of being read to its end.
//
// Text (RLE, plaintext, P1 PBM): the whole screen in RLE with a run count on
// every cell ("1o1b...") is 614,400 bytes, about 632,000 with a line end every
// 70 characters; in plaintext 480 lines of 640 cells and CR LF, 308,160; in P1
// with a space after every digit, 614,400. Four MiB is six times the largest,
// room for comments and any layout.
inline constexpr size_t MaxTextPatternBytes = 4 * 1024 * 1024;
// What a writer may add to a binary picture beyond its cells: comments in a
// PBM header, a colour profile with a BMP's V5 header (sRGB's is 3 KB).
inline constexpr size_t BinaryHeaderAllowance = 64 * 1024;
// BMP: the 14-byte file header, the largest information header (V5, 124
// bytes), colour masks (12) and the largest palette (256 colours of 4 bytes;
// never with 32-bit pixels, counted anyway), and 480 rows of 640 pixels of 4
// bytes: 1,295,510 bytes with the allowance.
inline constexpr size_t MaxBmpBytes =
    14 + 124 + 12 + 256 * 4 + size_t(WorldColumns) * 4 * GridRows + BinaryHeaderAllowance;
// P4 PBM: "P4", the size, then 480 rows of 80 bytes: 103,936 with the
// allowance.
inline constexpr size_t MaxP4Bytes = size_t(WorldColumns) / 8 * GridRows + BinaryHeaderAllowance;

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
// '#' lines or an "x = " header RLE). A file larger than its format's limit
// above is refused, read no further than one byte past it. A failure names
// `path`.
bool ImportPatternFile(const std::string& path, CellImage* image, std::string* error);

}  // namespace tablife::kit
