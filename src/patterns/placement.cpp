/*
 * Turns a picture into the plane of bits the world starts from, and converts such a plane to and
 * from the bytes of a pattern file. PlaceImage first settles the top-left cell, from Golly's
 * coordinates, by centring or from the position asked for, and then sets one bit for each live
 * cell. The plane is replaced only once the picture is known to fit, so a refusal leaves the
 * caller's plane alone. The file functions copy the plane's bytes unchanged behind a skipped
 * stretch at the front.
 */
#include "patterns/placement.h"

#include "core/golly_grid.h"
#include "core/world.h"
#include "io/input_file.h"
#include "io/pattern_file.h"
#include "io/shown_value.h"

namespace tablife {

namespace {

// Returns false so that a caller can report and leave in one statement; `error` may be null.
bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

std::string Size(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

std::string Golly(GollyPoint point) { return std::to_string(point.x) + "," + std::to_string(point.y); }

}  // namespace

Plane EmptyPlane() { return Plane(size_t(PlaneBytes), 0); }

// Tests the two opposite corners of the box, the last one inclusive: a corner at x = 5 with a
// width of 3 ends at 7. An empty picture has no last cell and is refused first. Use `column` and
// `row` only when this returns true, since the second corner can fail after the first was
// converted.
bool GollyPlaceOf(const CellImage& image, int* column, int* row) {
  if (!image.gollyTopLeft || image.width == 0 || image.height == 0) return false;
  const GollyPoint corner = *image.gollyTopLeft;
  const GollyPoint last{corner.x + image.width - 1, corner.y + image.height - 1};
  int lastColumn, lastRow;
  return CellOfGolly(corner, column, row) && CellOfGolly(last, &lastColumn, &lastRow);
}

namespace {

// Where the file put `image`, and how far it reaches, for a note.
std::string OutsideNote(const CellImage& image) {
  // The caller must have checked that gollyTopLeft is set.
  const GollyPoint corner = *image.gollyTopLeft;
  const GollyPoint last{corner.x + image.width - 1, corner.y + image.height - 1};
  const GollyPoint gridLast = GollyOfCell(WorldColumns - 1, LastWorldRow);
  return "its cells lie at " + Golly(corner) + " to " + Golly(last) + " in Golly's coordinates, outside Golly's grid of " +
         "this world (" + Golly(GollyGridTopLeft) + " to " + Golly(gridLast) + "): centred instead";
}

}  // namespace

bool PlaceImage(const CellImage& image, const Placement& placement, Plane* plane, std::string* error,
                std::string* note) {
  // Cleared up front, so a note from an earlier call can't be taken for this one's.
  if (note) note->clear();
  // The rows allowed, both ends included; the centring and the checks below work from these two.
  const int firstRow = placement.allowHalo ? 0 : FirstWorldRow;
  const int lastRow = placement.allowHalo ? GridRows - 1 : LastWorldRow;
  const int rows = lastRow - firstRow + 1;
  const std::string size = Size(image.width, image.height);
  const std::string area =
      placement.allowHalo ? "the " + Size(WorldColumns, GridRows) + " screen"
                          : "the " + Size(WorldColumns, WorldRows) + " world (rows " + std::to_string(FirstWorldRow) +
                                " to " + std::to_string(LastWorldRow) + ")";
  const std::string haloRows = "rows 0 and " + std::to_string(GridRows - 1);
  // Set by whichever branch below is taken; when GollyPlaceOf fails, the centring overwrites
  // whatever it left here.
  int left, top;
  if (placement.centred && GollyPlaceOf(image, &left, &top)) {
    // Where Golly puts it; on the grid, so it fits.
  } else if (placement.centred) {
    // An empty picture fails GollyPlaceOf too, but has no cells to report as outside. The note is
    // written before the size check, so it can come along with a failure.
    if (image.gollyTopLeft && image.width > 0 && note) *note = OutsideNote(image);
    if (image.width > WorldColumns || image.height > rows) {
      return Fail(error, "the pattern is " + size + " cells and does not fit " + area +
                             (placement.allowHalo ? "" : "; --allow-halo adds " + haloRows));
    }
    // Halves round down, so an odd cell of space goes to the right and the bottom: a width of 3 in
    // 640 columns starts at (640 - 3) / 2 = 318, with 318 columns free before it and 319 after.
    left = (WorldColumns - image.width) / 2;
    top = firstRow + (rows - image.height) / 2;
  } else {
    left = placement.x;
    top = placement.y;
    // Used for messages only; the checks work in columns and screen rows even when the position
    // was given in Golly's coordinates.
    const GollyPoint corner = GollyOfCell(left, top);
    if (left < 0 || left >= WorldColumns) {
      return Fail(error, placement.golly ? "--pos x " + std::to_string(corner.x) + " lies outside Golly's columns " +
                                               std::to_string(GollyGridTopLeft.x) + " to " +
                                               std::to_string(GollyOfCell(WorldColumns - 1, 0).x)
                                         : "--at column " + std::to_string(left) + " lies outside columns 0 to " +
                                               std::to_string(WorldColumns - 1));
    }
    if (top < firstRow || top > lastRow) {
      return Fail(error, (placement.golly ? "--pos y " + std::to_string(corner.y) + " lies outside Golly's rows " +
                                                std::to_string(GollyOfCell(0, firstRow).y) + " to " +
                                                std::to_string(GollyOfCell(0, lastRow).y)
                                          : "--at row " + std::to_string(top) + " lies outside rows " +
                                                std::to_string(firstRow) + " to " + std::to_string(lastRow)) +
                             (placement.allowHalo ? "" : " (--allow-halo opens " + haloRows + ")"));
    }
    // Both sums are one past the last cell, so reaching the limit exactly still fits: 3 cells from
    // column 637 end at 639, while from 638 they are refused.
    if (left + image.width > WorldColumns || top + image.height > lastRow + 1) {
      const std::string where = placement.golly ? Golly(corner) + " (Golly's coordinates, --pos)"
                                                : std::to_string(left) + "," + std::to_string(top);
      return Fail(error, "the pattern is " + size + " cells; with its top-left cell at " + where +
                             " it would reach column " + std::to_string(left + image.width - 1) + " and row " +
                             std::to_string(top + image.height - 1) + ", outside " + area);
    }
  }
  *plane = EmptyPlane();
  // Only live cells are written, as the plane starts out all dead. The leftmost column of a byte
  // is its top bit: column 10 is in byte 1 of its row, with the mask 0x80 >> 2 = 0x20.
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!image.At(x, y)) continue;
      const int column = left + x;
      (*plane)[size_t(top + y) * RowBytes + size_t(column) / 8] |= static_cast<uint8_t>(0x80u >> (column % 8));
    }
  }
  return true;
}

std::string EncodePatternFile(const Plane& plane) {
  // The plane already has the file's row layout, so it follows these zero bytes as it is.
  std::string bytes(PatternSkipBytes, '\0');
  bytes.append(reinterpret_cast<const char*>(plane.data()), plane.size());
  return bytes;
}

bool ReadPatternFile(const std::string& path, Plane* plane, std::string* error) {
  // What lies beyond the pattern is never read, as the program reads it.
  InputFile in;
  std::string bytes;
  // The read is capped at the size of a pattern file, so a longer file passes and its tail is
  // ignored; only a shorter one is refused below.
  if (!in.Open(path, error) || !in.ReadUpTo(tablife::PatternFileBytes, &bytes, error)) return false;
  const size_t got = bytes.size();
  if (got < size_t(tablife::PatternFileBytes)) {
    if (error) {
      *error = ShownValue(path) + " holds " + std::to_string(got) + " bytes; a pattern file holds " +
               std::to_string(tablife::PatternFileBytes) + " (" + std::to_string(tablife::PatternSkipBytes) +
               " skipped, then " + std::to_string(GridRows) + " rows of " + std::to_string(RowBytes) + " bytes)";
    }
    return false;
  }
  // Drops the skipped bytes without looking at them. The length check above makes sure that a full
  // plane is left.
  plane->assign(bytes.begin() + tablife::PatternSkipBytes, bytes.end());
  return true;
}

}  // namespace tablife
