/*
 * Reads plain (P1) and raw (P4) bitmaps into a cell image, a 1 pixel becoming a live cell. One
 * index runs through the bytes: the header numbers advance it past blanks and comments, and the
 * pixel data starts where it stops. The size is checked before any pixel is read, and each failure
 * returns false with a message, before the image is filled.
 */
#include "formats/pbm.h"

#include <cctype>
#include <cstdint>

#include "formats/reader_support.h"

namespace tablife::kit {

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

bool ReadPbmNumber(std::string_view b, size_t& i, const char* what, int* value, std::string* error) {
  SkipPbmSpace(b, i);
  if (i == b.size()) return Fail(error, "the file ends at byte " + std::to_string(i) + " before the " + what);
  if (!std::isdigit(static_cast<unsigned char>(b[i]))) {
    return Fail(error, AtByte(i) + Describe(b[i]) + " where the " + what + " should be");
  }
  long v = 0;
  while (i < b.size() && std::isdigit(static_cast<unsigned char>(b[i]))) {
    v = v * 10 + (b[i] - '0');
    // The cap keeps a long run of digits from overflowing v, while the loop still consumes the
    // rest of them.
    if (v > 1000000) v = 1000000;
    ++i;
  }
  *value = static_cast<int>(v);
  return true;
}

}  // namespace

// Accepts more than ParsePbm can read: P2, P3 and P5 to P7 match here too, and ParsePbm then
// refuses them with a message naming their type.
bool HasPbmMagic(std::string_view bytes) {
  return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7';
}

bool ParsePbm(std::string_view bytes, CellImage* image, std::string* error) {
  if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '1' && bytes[1] != '4')) {
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '2' && bytes[1] <= '7') {
      return Fail(error, std::string("a P") + bytes[1] + " Netpbm file; only bitmaps (P1 and P4) can be used");
    }
    return Fail(error, "not a PBM file: it does not begin with P1 or P4");
  }
  const bool raw = bytes[1] == '4';
  size_t i = 2;
  int width = 0, height = 0;
  if (!ReadPbmNumber(bytes, i, "width", &width, error) || !ReadPbmNumber(bytes, i, "height", &height, error)) {
    return false;
  }
  if (width <= 0 || height <= 0) return Fail(error, "image size " + std::to_string(width) + " x " + std::to_string(height) + "; both must be at least 1");
  if (width > MaxImageWidth || height > MaxImageHeight) return Fail(error, TooBig(width, height));

  CellCanvas canvas;
  canvas.Extend(width, height);
  if (raw) {
    // Just one whitespace character is skipped in a raw file. SkipPbmSpace would also swallow
    // pixel bytes that happen to equal a blank or '#'.
    if (i == bytes.size() || !std::isspace(static_cast<unsigned char>(bytes[i]))) {
      return Fail(error, AtByte(i) + "expected one whitespace character after the height");
    }
    ++i;
    // Rows are padded to whole bytes: a width of 10 takes 2. The leftmost pixel is the highest
    // bit, so x = 9 is bit 6 of the second byte.
    const size_t stride = (size_t(width) + 7) / 8;
    const size_t needed = i + stride * size_t(height);
    if (bytes.size() < needed) {
      return Fail(error, "the file ends at byte " + std::to_string(bytes.size()) + "; its " + std::to_string(height) +
                             " rows need it to reach byte " + std::to_string(needed));
    }
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((uint8_t(bytes[i + size_t(y) * stride + size_t(x) / 8]) >> (7 - x % 8)) & 1) canvas.Set(x, y);
  } else {
    // Pixels are single characters, so "101" is three of them with or without blanks between. With
    // a width of 10, k = 23 is column 3 of row 2.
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

}  // namespace tablife::kit
