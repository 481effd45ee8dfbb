#include "patterns/placement.h"

#include "core/world.h"
#include "io/input_file.h"
#include "io/pattern_file.h"
#include "io/shown_value.h"

namespace tablife {

namespace {

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

std::string Size(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

}  // namespace

Plane EmptyPlane() { return Plane(size_t(PlaneBytes), 0); }

bool PlaceImage(const CellImage& image, const Placement& placement, Plane* plane, std::string* error) {
  const int firstRow = placement.allowHalo ? 0 : FirstWorldRow;
  const int lastRow = placement.allowHalo ? GridRows - 1 : LastWorldRow;
  const int rows = lastRow - firstRow + 1;
  const std::string size = Size(image.width, image.height);
  const std::string area =
      placement.allowHalo ? "the " + Size(WorldColumns, GridRows) + " screen"
                          : "the " + Size(WorldColumns, WorldRows) + " world (rows " + std::to_string(FirstWorldRow) +
                                " to " + std::to_string(LastWorldRow) + ")";
  const std::string haloRows = "rows 0 and " + std::to_string(GridRows - 1);
  int left, top;
  if (placement.centred) {
    if (image.width > WorldColumns || image.height > rows) {
      return Fail(error, "the pattern is " + size + " cells and does not fit " + area +
                             (placement.allowHalo ? "" : "; --allow-halo adds " + haloRows));
    }
    left = (WorldColumns - image.width) / 2;
    top = firstRow + (rows - image.height) / 2;
  } else {
    left = placement.x;
    top = placement.y;
    if (left < 0 || left >= WorldColumns) {
      return Fail(error, "--at column " + std::to_string(left) + " lies outside columns 0 to " +
                             std::to_string(WorldColumns - 1));
    }
    if (top < firstRow || top > lastRow) {
      return Fail(error, "--at row " + std::to_string(top) + " lies outside rows " + std::to_string(firstRow) +
                             " to " + std::to_string(lastRow) +
                             (placement.allowHalo ? "" : " (--allow-halo opens " + haloRows + ")"));
    }
    if (left + image.width > WorldColumns || top + image.height > lastRow + 1) {
      return Fail(error, "the pattern is " + size + " cells; with its top-left cell at " + std::to_string(left) +
                             "," + std::to_string(top) + " it would reach column " +
                             std::to_string(left + image.width - 1) + " and row " +
                             std::to_string(top + image.height - 1) + ", outside " + area);
    }
  }
  *plane = EmptyPlane();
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
  std::string bytes(PatternSkipBytes, '\0');
  bytes.append(reinterpret_cast<const char*>(plane.data()), plane.size());
  return bytes;
}

bool ReadPatternFile(const std::string& path, Plane* plane, std::string* error) {
  // What lies beyond the pattern is never read, as the program reads it.
  InputFile in;
  std::string bytes;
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
  plane->assign(bytes.begin() + tablife::PatternSkipBytes, bytes.end());
  return true;
}

}  // namespace tablife
