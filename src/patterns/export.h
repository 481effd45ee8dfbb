// The encoders of the formats a world goes out in, besides the pattern file
// (placement.h): PNG to look at, PBM, RLE and plaintext to take elsewhere.
// Commands write through the writers table (writers.h), which gives each its
// notes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/world.h"
#include "patterns/placement.h"

namespace tablife {

// Which rows go out: the world rows 1 to 478, or all 480 rows as the window
// shows them.
struct ExportRows {
  bool allRows = false;
  int First() const { return allRows ? 0 : FirstWorldRow; }
  int Count() const { return allRows ? GridRows : WorldRows; }
};

// How a PNG shows the cells: `scale` pixels a side each (1 to MaxPngScale),
// with grid lines around every cell when `grid` (scale 2 or more).
struct PngLook {
  int scale = 1;
  bool grid = false;
};
inline constexpr int MaxPngScale = 16;

// A greyscale PNG: live cells white on black, as the window shows them; 1 bit
// a pixel, or 8 with grid lines, which are grey and one pixel wide between
// and around the cells (the picture is then one pixel wider and taller).
bool EncodePng(const Plane& plane, ExportRows rows, std::string* png, std::string* error, PngLook look = {});
// A raw PBM (P4): live cells are 1, black on white, as ink.
std::string EncodePbm(const Plane& plane, ExportRows rows);
// Plaintext (.cells): one line of 640 cells a row, 'O' live and '.' dead,
// after a "!" line holding `comment` when it is not empty.
std::string EncodeCells(const Plane& plane, ExportRows rows, std::string_view comment);
// What an RLE says besides its cells.
struct RleNotes {
  std::string rule;                   // the header's "rule = " value; none when empty
  // Each on #C lines, wrapped at spaces to 70 characters; a longer word is cut.
  std::vector<std::string> comments;
};

// RLE of the 640-cell-wide rows: a "#CXRLE Pos=" line that puts the world
// rows on Golly's bounded grid of this world (centred on 0,0; with all rows
// the halo rows one above and one below it), the comments, the header
// "x = 640, y = ROWS[, rule = RULE]", then lines of at most 70 characters.
std::string EncodeRle(const Plane& plane, ExportRows rows, const RleNotes& notes);

}  // namespace tablife
