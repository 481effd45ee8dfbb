// What every pattern reader of the kit must give when it accepts an input: a
// picture that fits the screen, one cell per byte, each 0 or 1; and when it
// refuses one, a message. The round trip writes an accepted picture out
// again at its own size and reads it back.
#pragma once

#include <string>
#include <string_view>

#include "core/world.h"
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
inline void OnScreen(const tablife::CellImage& image) {
  tablife::Plane plane = tablife::EmptyPlane();
  tablife::Placement centred;
  centred.allowHalo = true;
  std::string error;
  FUZZ_CHECK(tablife::PlaceImage(image, centred, &plane, &error), "an accepted %d x %d picture does not fit: %s",
             image.width, image.height, error.c_str());
}

// The picture at its own size as RLE (a header and runs, rows ended by '$')
// and as a raw PBM (P4): what a reader's result is written as to be read
// again. Picture-sized, so that a check costs what the input does, not what
// the whole screen does (the kit's own writers, which write the whole
// screen, have their tests in tests/patterns).
inline std::string AsRle(const tablife::CellImage& image) {
  std::string text = "#C round trip\nx = " + std::to_string(image.width) + ", y = " + std::to_string(image.height) +
                     ", rule = B3/S23\n";
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width;) {
      const uint8_t state = image.At(x, y);
      int run = 1;
      while (x + run < image.width && image.At(x + run, y) == state) ++run;
      if (run > 1) text += std::to_string(run);
      text += state ? 'o' : 'b';
      x += run;
    }
    text += y + 1 < image.height ? "$\n" : "\n";
  }
  return text + "!\n";
}

inline std::string AsPbm(const tablife::CellImage& image) {
  std::string pbm = "P4\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; x += 8) {
      uint8_t byte = 0;
      for (int bit = 0; bit < 8 && x + bit < image.width; ++bit)
        if (image.At(x + bit, y)) byte = static_cast<uint8_t>(byte | 0x80u >> bit);
      pbm += static_cast<char>(byte);
    }
  return pbm;
}

inline bool SameCells(const tablife::CellImage& a, const tablife::CellImage& b) {
  return a.width == b.width && a.height == b.height && a.cells == b.cells;
}

// `encoded`, the picture written out again, reads back with `parse` as the
// same cells at the same size.
inline void CheckRoundTrip(const tablife::CellImage& image, const std::string& encoded, ParseFn parse,
                           const char* format) {
  tablife::CellImage back;
  std::string error;
  FUZZ_CHECK(parse(encoded, &back, &error), "the picture written as %s does not read back: %s", format,
             error.c_str());
  FUZZ_CHECK(SameCells(image, back), "the %d x %d picture written as %s reads back as %d x %d or other cells",
             image.width, image.height, format, back.width, back.height);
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

}  // namespace tablife::fuzz
