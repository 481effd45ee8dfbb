/*
 * Turns the bytes of a Netpbm bitmap into a CellImage. ParsePbm settles the magic number, then
 * reads width and height through ReadPbmNumber, and one byte offset `i` runs on from the header
 * into the pixels. Both sizes are checked before the canvas is made. Packed bits and digits then
 * take separate loops that set cells on the same CellCanvas, and `image` is handed over only after
 * the last pixel, so a failure leaves it as it was.
 */
#include "patterns/pbm.h"

#include <cctype>
#include <cstdint>

#include "patterns/reader_support.h"
#include "io/shown_value.h"

namespace tablife {

using namespace detail;

namespace {

// Whitespace and '#' comments of a PBM header.
void SkipPbmSpace(std::string_view b, size_t& i) {
  while (i < b.size()) {
    if (std::isspace(static_cast<unsigned char>(b[i]))) {
      ++i;
    } else if (b[i] == '#') {
      while (i < b.size() && b[i] != '\n' && b[i] != '\r') ++i;
    } else {
      break;
    }
  }
}

// Leaves `i` on the byte right after the last digit, which the P4 branch of ParsePbm relies on.
// Range is left to the caller.
bool ReadPbmNumber(std::string_view b, size_t& i, const char* what, GivenNumber* number, std::string* error) {
  SkipPbmSpace(b, i);
  if (i == b.size()) return Fail(error, "the file ends at byte " + std::to_string(i) + " before the " + what);
  if (!std::isdigit(static_cast<unsigned char>(b[i]))) {
    return Fail(error, AtByte(i) + Describe(b[i]) + " where the " + what + " should be");
  }
  while (i < b.size() && std::isdigit(static_cast<unsigned char>(b[i]))) number->Add(b[i++]);
  return true;
}

}  // namespace

bool HasPbmMagic(std::string_view bytes) {
  return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7';
}

bool ParsePbm(std::string_view bytes, CellImage* image, std::string* error) {
  if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '1' && bytes[1] != '4')) {
    // '4' can't get here, as the outer test has let it pass.
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '2' && bytes[1] <= '7') {
      return Fail(error, std::string("a P") + bytes[1] + " Netpbm file; only bitmaps (P1 and P4) can be used");
    }
    return Fail(error, "not a PBM file: it does not begin with P1 or P4");
  }
  const bool raw = bytes[1] == '4';
  size_t i = 2;
  GivenNumber givenWidth, givenHeight;
  if (!ReadPbmNumber(bytes, i, "width", &givenWidth, error) ||
      !ReadPbmNumber(bytes, i, "height", &givenHeight, error)) {
    return false;
  }
  if (givenWidth.value == 0 || givenHeight.value == 0) {
    return Fail(error, "image size " + ShownValue(givenWidth.digits) + " x " + ShownValue(givenHeight.digits) +
                           "; both must be at least 1");
  }
  // Comes before the casts to int and the canvas, so neither meets a size beyond the screen.
  if (givenWidth.value > MaxImageWidth || givenHeight.value > MaxImageHeight) {
    return Fail(error, TooBig(givenWidth.digits, givenHeight.digits));
  }
  const int width = static_cast<int>(givenWidth.value);
  const int height = static_cast<int>(givenHeight.value);

  CellCanvas canvas;
  canvas.Extend(width, height);
  if (raw) {
    // Just one byte is taken here, not SkipPbmSpace: the first pixel byte may itself equal a space
    // or '#' and would be skipped.
    if (i == bytes.size() || !std::isspace(static_cast<unsigned char>(bytes[i]))) {
      return Fail(error, AtByte(i) + "expected one whitespace character after the height");
    }
    ++i;
    // Each row fills whole bytes: a width of 10 takes (10 + 7) / 8 = 2. Bytes past `needed` are
    // ignored.
    const size_t stride = (size_t(width) + 7) / 8;
    const size_t needed = i + stride * size_t(height);
    if (bytes.size() < needed) {
      return Fail(error, "the file ends at byte " + std::to_string(bytes.size()) + "; its " + std::to_string(height) +
                             " rows need it to reach byte " + std::to_string(needed));
    }
    // The highest bit is leftmost: x = 10 is in byte 1 of its row, shifted down by 7 - 2 = 5.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((uint8_t(bytes[i + size_t(y) * stride + size_t(x) / 8]) >> (7 - x % 8)) & 1) canvas.Set(x, y);
  } else {
    // Pixels count row by row, wherever the lines break: with a width of 10, k = 23 is column 3 of
    // row 2. Digits may touch, since one byte is taken a turn.
    for (int k = 0; k < width * height; ++k) {
      SkipPbmSpace(bytes, i);
      if (i == bytes.size()) {
        return Fail(error, "the file ends at byte " + std::to_string(i) + " after " + std::to_string(k) + " of " +
                               std::to_string(width * height) + " pixels");
      }
      if (bytes[i] != '0' && bytes[i] != '1') {
        return Fail(error, AtByte(i) + Describe(bytes[i]) + " is not a pixel (0 or 1)");
      }
      if (bytes[i] == '1') canvas.Set(k % width, k / width);
      ++i;
    }
  }
  canvas.Into(image, "PBM");
  return true;
}

}  // namespace tablife
