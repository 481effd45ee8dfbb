// What every pattern reader of the kit must give when it accepts an input: a
// picture that fits the screen, one cell per byte, each 0 or 1; and when it
// refuses one, a message. The round trip puts an accepted picture on the
// screen and reads it back through one of the kit's writers.
#pragma once

#include <string>
#include <string_view>

#include "core/world.h"
#include "patterns/export.h"
#include "fuzz_support.h"
#include "patterns/pattern_import.h"
#include "patterns/placement.h"

namespace tablife::fuzz {

using ParseFn = bool (*)(std::string_view, tablife::CellImage*, std::string*);

// Parses `input`; returns whether it was accepted, after checking the result
// either way.
inline bool CheckParse(ParseFn parse, std::string_view input, const char* format, tablife::CellImage* image) {
  std::string error;
  const bool ok = parse(input, image, &error);
  if (!ok) {
    FUZZ_CHECK(!error.empty(), "a %s input was refused without a message", format);
    return false;
  }
  FUZZ_CHECK(image->format == format, "format '%s', want '%s'", image->format.c_str(), format);
  FUZZ_CHECK(image->width >= 0 && image->width <= WorldColumns && image->height >= 0 &&
                 image->height <= GridRows,
             "a %d x %d picture accepted", image->width, image->height);
  FUZZ_CHECK(image->cells.size() == static_cast<size_t>(image->width) * static_cast<size_t>(image->height),
             "%zu cells for %d x %d", image->cells.size(), image->width, image->height);
  for (uint8_t c : image->cells) FUZZ_CHECK(c <= 1, "a cell of %d", c);
  return true;
}

// The picture on the whole screen, centred.
inline tablife::Plane OnScreen(const tablife::CellImage& image) {
  tablife::Plane plane = tablife::EmptyPlane();
  tablife::Placement centred;
  centred.allowHalo = true;
  std::string error;
  FUZZ_CHECK(tablife::PlaceImage(image, centred, &plane, &error), "an accepted %d x %d picture does not fit: %s",
             image.width, image.height, error.c_str());
  return plane;
}

// Writes `plane` with `encoded` (all 480 rows), reads it back with `parse` and
// places it at the top-left corner: the screen must come back the same.
inline void CheckRoundTrip(const tablife::Plane& plane, const std::string& encoded, ParseFn parse, const char* format) {
  tablife::CellImage back;
  std::string error;
  FUZZ_CHECK(parse(encoded, &back, &error), "the %s the kit writes does not read back: %s", format, error.c_str());
  tablife::Plane again = tablife::EmptyPlane();
  tablife::Placement corner;
  corner.centred = false;
  corner.allowHalo = true;
  FUZZ_CHECK(tablife::PlaceImage(back, corner, &again, &error), "%s read back does not fit: %s", format, error.c_str());
  for (size_t i = 0; i < plane.size(); ++i)
    FUZZ_CHECK(again[i] == plane[i], "%s round trip: plane byte %zu is %02X, was %02X", format, i, again[i],
               plane[i]);
}

// A reader of cells placed by coordinates gives the box of its live cells:
// every edge of a picture that is not empty holds one.
inline void CheckLiveBox(const tablife::CellImage& image, const char* format) {
  if (image.width == 0 || image.height == 0) {
    FUZZ_CHECK(image.width == 0 && image.height == 0, "%s: an empty %d x %d picture", format, image.width,
               image.height);
    return;
  }
  bool top = false, bottom = false, left = false, right = false;
  for (int x = 0; x < image.width; ++x) top |= image.At(x, 0), bottom |= image.At(x, image.height - 1);
  for (int y = 0; y < image.height; ++y) left |= image.At(0, y), right |= image.At(image.width - 1, y);
  FUZZ_CHECK(top && bottom && left && right, "%s: the %d x %d picture is more than the box of its live cells",
             format, image.width, image.height);
}

// The picture as Life 1.06 lines, its top-left cell at (x0, y0).
inline std::string AsLife106(const tablife::CellImage& image, long long x0, long long y0) {
  std::string text = "#Life 1.06\n";
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.At(x, y)) text += std::to_string(x0 + x) + " " + std::to_string(y0 + y) + "\n";
  return text;
}

inline bool SameCells(const tablife::CellImage& a, const tablife::CellImage& b) {
  return a.width == b.width && a.height == b.height && a.cells == b.cells;
}

}  // namespace tablife::fuzz
