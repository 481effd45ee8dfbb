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

namespace tablife {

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
// PNG: the largest image data is 480 rows of a filter byte and 640 pixels of
// 16-bit RGBA, 2,458,080 bytes, in zlib's stored blocks (no compression at
// all); twice that leaves room for IDAT chunks split small, a palette, text
// and a colour profile: 4,981,696 bytes with the allowance.
inline constexpr size_t MaxPngBytes = 2 * size_t(GridRows) * (1 + size_t(WorldColumns) * 8) + BinaryHeaderAllowance;
// A gzip-compressed file of any of these: deflate adds 5 bytes to every
// 16 KiB that do not compress, gzip a header of 10 bytes (more with a name or
// a comment) and a trailer of 8, so the largest limit and the allowance hold
// any of them. Decompressed, it is held to the limit of the format inside.
inline constexpr size_t MaxGzipBytes = MaxPngBytes + BinaryHeaderAllowance;

// A rectangle of cells read from a file, row by row, 1 = live.
struct CellImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> cells;
  std::string format;  // "RLE", "plaintext", "BMP", "PBM", "PNG", "Life 1.05", "Life 1.06", "macrocell"
  std::string rule;    // the rule the file names, if any; never applied
  std::string note;    // what the reader had to leave out or change, for the user (a LifeHistory file's marks)
  bool At(int x, int y) const { return cells[static_cast<size_t>(y) * width + x] != 0; }
};

// What every reader in formats/ is: it accepts a pattern of at most the
// screen's 640 x 480 cells, or returns false and sets `error` (with the line,
// or the byte offset, of the fault) when the input is malformed or too big.
using PatternReader = bool (*)(std::string_view input, CellImage* image, std::string* error);

// Reads `path` ("-" is standard input, read once) and picks the reader: BMP,
// PBM, PNG and macrocell by their magic bytes, then .rle, .cells and .mc by
// the name, then by the content ("#Life 1.05" and "#Life 1.06" lines, '!'
// lines are plaintext, '#' lines or an "x = " header RLE). A gzip-compressed
// file (magic 1F 8B) is decompressed first and its content told apart the same
// way, its name without ".gz". A file larger than its format's limit above is
// refused, read no further than one byte past it; a compressed one is refused
// as soon as it decompresses to more than the limit of the format inside. A
// failure names `path` ("standard input" for "-").
bool ImportPatternFile(const std::string& path, CellImage* image, std::string* error);

}  // namespace tablife
