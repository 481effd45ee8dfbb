// The format table: the one place that knows the pattern formats the kit
// reads, and how a file is told to be one of them. A new format is a reader
// (a file of its own, a PatternReader) and a row of this table.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/world.h"
#include "patterns/cell_image.h"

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

// The ending of a gzip-compressed file of any format, which the format inside
// is told by without it (glider.rle.gz).
inline constexpr std::string_view GzipEnding = ".gz";

// A format, and how a file is told to be one: by its first bytes, by the
// ending of its name, or by its first line that is not blank, in that order
// over the whole table. What does not tell is left out (empty, nullptr).
struct PatternFormat {
  std::string_view name;  // as CellImage::format names what the reader gives
  // Lower case, with the dot. An ending two formats share (Life 1.05 and 1.06
  // are both .lif) says only that the file is meant to be a pattern: their
  // content tells them apart.
  std::span<const std::string_view> endings;
  size_t maxBytes;                                 // the most bytes read of such a file
  bool (*hasMagic)(std::string_view head);         // from the file's first bytes
  bool (*startsLike)(std::string_view firstLine);  // the first line not blank, without leading blanks
  PatternReader read;
  std::string_view summary;  // for the help: what the reader takes
};

// In the order the help lists them. The tests of content do not overlap, so
// the order decides nothing.
std::span<const PatternFormat> PatternFormats();

// Whether the name `path` ends as a file of the table's formats, or of a
// gzip-compressed one: such a file that cannot be read is a broken pattern.
bool NamesAPatternFormat(const std::string& path);

}  // namespace tablife
