// The toolbox of the pattern readers and of the dispatcher that picks them
// (pattern_import.cpp): failure messages and the places they name, lines of
// text, and the canvas a reader draws on. It keeps each reader down to its
// format alone; nothing else reaches in here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/world.h"
#include "patterns/cell_image.h"

namespace tablife::detail {

// A picture may fill the whole screen, the halo rows included.
inline constexpr int MaxImageWidth = WorldColumns;
inline constexpr int MaxImageHeight = GridRows;

// Sets *error (when asked for) to `what` and returns false.
bool Fail(std::string* error, const std::string& what);

// Where a fault lies, to begin its message: "line 3: ", "line 3, column 7: ",
// "byte 18: ".
std::string AtLine(size_t line);
std::string AtLineColumn(size_t line, size_t column);
std::string AtByte(size_t offset);
// 'c' for a printable character, "byte 0x1B" for any other.
std::string Describe(char c);
// "the pattern is W x H cells, bigger than the 640 x 480 screen", the sizes
// as the file gives them.
std::string TooBig(std::string_view width, std::string_view height);
// A number of digits as a file gives it: its value, saturated at Huge (no
// size of this world comes near), and the digits themselves for a message.
struct GivenNumber {
  static constexpr long long Huge = 1'000'000'000'000'000;
  long long value = 0;
  std::string digits;
  void Add(char digit) {
    digits += digit;
    value = value >= Huge / 10 ? Huge : value * 10 + (digit - '0');
  }
};

// A whole number with an optional sign, as Life 1.05, 1.06 and macrocell
// files give coordinates and indices: its value saturated at +-Huge, and the
// characters taken. Reads from `at` and moves it past the number; false when
// no digit stands there.
bool ReadSigned(std::string_view text, size_t* at, GivenNumber* number, bool* negative);

// The bounding box of cells that a file places by coordinates of its own
// (Life 1.05 and 1.06, macrocell) anywhere on an unbounded plane: the
// picture such a file gives is that box.
class CellBounds {
 public:
  void Add(long long x, long long y) {
    if (empty_) {
      minX_ = maxX_ = x, minY_ = maxY_ = y, empty_ = false;
      return;
    }
    minX_ = x < minX_ ? x : minX_, maxX_ = x > maxX_ ? x : maxX_;
    minY_ = y < minY_ ? y : minY_, maxY_ = y > maxY_ ? y : maxY_;
  }
  bool Fits() const { return empty_ || (maxX_ - minX_ < MaxImageWidth && maxY_ - minY_ < MaxImageHeight); }
  // "the live cells span W x H cells, ...": for a box that does not fit.
  std::string TooBig() const;
  long long MinX() const { return minX_; }
  long long MinY() const { return minY_; }

 private:
  bool empty_ = true;
  long long minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};

// The lines of `text`, ended by CR, LF or CR LF.
std::vector<std::string_view> SplitLines(std::string_view text);
// Space, tab, vertical tab or form feed: not a line end.
bool IsBlank(char c);
std::string_view TrimLeft(std::string_view s);
std::string_view TrimRight(std::string_view s);

// A grid of up to MaxImageWidth x MaxImageHeight cells that a reader fills as
// it goes; the picture is as big as the cells set and the sizes declared.
// Rows are held only down to the lowest cell set, so that a small pattern
// costs a small grid.
class CellCanvas {
 public:
  void Set(int x, int y) {
    const size_t at = static_cast<size_t>(y) * MaxImageWidth + x;
    if (at >= cells_.size()) cells_.resize((static_cast<size_t>(y) + 1) * MaxImageWidth);
    cells_[at] = 1;
    if (x + 1 > width_) width_ = x + 1;
    if (y + 1 > height_) height_ = y + 1;
  }
  void Extend(int width, int height) {
    if (width > width_) width_ = width;
    if (height > height_) height_ = height;
  }
  void Into(CellImage* image, const char* format) const;

 private:
  std::vector<uint8_t> cells_;
  int width_ = 0;
  int height_ = 0;
};

// The picture of cells a file places by coordinates of its own, drawn in
// their bounding box, whose top-left corner is then the picture's
// gollyTopLeft (the file's coordinates are Golly's): forEach(cell) calls cell(x, y) for every live cell and
// stops when cell returns false, or at a fault of the file's with *error set,
// returning false. It runs once to find the box, once to draw in it. Cells
// that span more than the screen fail with CellBounds::TooBig and the span of
// them all; that comes before a fault further on, and then gives the span of
// the cells before the fault.
template <typename ForEach>
bool DrawInBox(ForEach forEach, const char* format, CellImage* image, std::string* error) {
  CellBounds bounds;
  const bool read = forEach([&](long long x, long long y) {
    bounds.Add(x, y);
    return true;
  });
  if (!bounds.Fits()) return Fail(error, bounds.TooBig());
  if (!read) return false;
  CellCanvas canvas;
  forEach([&](long long x, long long y) {
    canvas.Set(static_cast<int>(x - bounds.MinX()), static_cast<int>(y - bounds.MinY()));
    return true;
  });
  canvas.Into(image, format);
  if (image->width > 0) image->gollyTopLeft = GollyPoint{bounds.MinX(), bounds.MinY()};
  return true;
}

}  // namespace tablife::detail
