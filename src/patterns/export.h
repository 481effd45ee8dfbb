// The encoders of the formats a world goes out in, besides the pattern file
// (placement.h): PNG to look at, PBM, RLE, macrocell and plaintext to take
// elsewhere.
// Commands write through the writers table (writers.h), which gives each its
// notes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_box.h"
#include "core/world.h"
#include "patterns/placement.h"

namespace tablife {

// Which cells go out: the world rows 1 to 478, or all 480 rows as the window
// shows them; of those, the box `crop` alone when it is given (screen rows,
// within the rows that go out, never empty).
struct ExportRows {
  explicit ExportRows(bool all = false, std::optional<CellBox> box = std::nullopt) : allRows(all), crop(box) {}
  bool allRows;
  std::optional<CellBox> crop;
  int First() const { return crop ? crop->row : allRows ? 0 : FirstWorldRow; }
  int Count() const { return crop ? crop->rows : allRows ? GridRows : WorldRows; }
  int FirstColumn() const { return crop ? crop->column : 0; }
  int Columns() const { return crop ? crop->columns : WorldColumns; }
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
// and around the cells (the picture is then one pixel wider and taller). A
// text chunk (KitPngKeyword, png.h) says how it shows them, so that the
// pattern reader reads it back cell for cell.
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

// RLE of the rows: a "#CXRLE Pos=" line that puts them on Golly's bounded
// grid of this world (centred on 0,0; with all rows the halo rows one above
// and one below it), the comments, the header "x = COLUMNS, y = ROWS[, rule =
// RULE]", then lines of at most 70 characters.
std::string EncodeRle(const Plane& plane, ExportRows rows, const RleNotes& notes);

// Macrocell ("[M2]") of the live cells of the rows, each where Golly's grid
// of this world has it (golly_grid.h): the tree's root is centred on Golly's
// origin, as Golly places it, and is the smallest such square that holds
// them all (level 4 at least; an empty world is one empty level-4 node).
// Then "#R RULE" when the notes name one and their comments on #C lines.
std::string EncodeMacrocell(const Plane& plane, ExportRows rows, const RleNotes& notes);

}  // namespace tablife
