/*
 * Turns an uncompressed BMP into an image of cells in which a dark pixel is a live cell. ParseBmp
 * checks the headers, then settles how a pixel gets its colour: through a table of live palette
 * entries up to 8 bits per pixel, through three channel masks above that. The last loop applies
 * one or the other to each pixel and marks the live ones on a canvas, which fills the caller's
 * image only at the end, after every check has passed.
 */
#include "patterns/bmp.h"

#include <cstdint>
#include <vector>

#include "patterns/reader_support.h"

namespace tablife {

using namespace detail;

namespace {

// Each byte goes through uint8_t first: where char is signed, a byte of 0x80 or more would
// otherwise spread its sign over the higher bits.
uint32_t Le32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t Le16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

// The weights add up to 1000, so the limit is half of 255 * 1000: a grey of 127 gives 127000 and
// is dark, one of 128 gives 128000 and is not.
bool IsDark(unsigned red, unsigned green, unsigned blue) { return 299 * red + 587 * green + 114 * blue < 127500; }

// The 8-bit value of the channel under `mask` (0 when the mask is empty).
unsigned Channel(uint32_t pixel, uint32_t mask) {
  // __builtin_ctz is undefined for 0, so an empty mask has to leave here.
  if (mask == 0) return 0;
  const int shift = __builtin_ctz(mask);
  const uint32_t top = mask >> shift;
  const uint32_t value = (pixel & mask) >> shift;
  // Scales to 0..255, rounded to nearest: under mask 0x7C00 top is 31, and a value of 16 gives
  // (4080 + 15) / 31 = 132.
  return static_cast<unsigned>((value * 255 + top / 2) / top);
}

}  // namespace

bool HasBmpMagic(std::string_view bytes) { return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M'; }

bool ParseBmp(std::string_view bytes, CellImage* image, std::string* error) {
  constexpr size_t FileHeader = 14;
  if (bytes.size() < FileHeader + 4 || bytes[0] != 'B' || bytes[1] != 'M') {
    return Fail(error, "not a BMP file: it does not begin with 'BM' and a header");
  }
  const uint32_t pixelOffset = Le32(bytes, 10);
  const uint32_t infoSize = Le32(bytes, 14);
  if (infoSize < 40) {
    return Fail(error, AtByte(14) + "information header of " + std::to_string(infoSize) +
                           " bytes; only the Windows headers (40 bytes or more) are supported");
  }
  // Once this holds, at least 54 bytes are there, so the fixed-offset reads below, the last of
  // which ends at byte 49, stay inside the data.
  if (bytes.size() < FileHeader + infoSize) {
    return Fail(error, "the file ends at byte " + std::to_string(bytes.size()) + ", inside its " +
                           std::to_string(infoSize) + "-byte information header");
  }
  const auto width = static_cast<int32_t>(Le32(bytes, 18));
  const auto rawHeight = static_cast<int32_t>(Le32(bytes, 22));
  const uint16_t planes = Le16(bytes, 26);
  const uint16_t bitCount = Le16(bytes, 28);
  const uint32_t compression = Le32(bytes, 30);
  const uint32_t coloursUsed = Le32(bytes, 46);
  constexpr uint32_t BiRgb = 0, BiBitfields = 3;

  const bool topDown = rawHeight < 0;
  // Widened before the sign is turned, as -2147483648 has no positive counterpart in 32 bits.
  const int64_t height = topDown ? -int64_t(rawHeight) : rawHeight;
  if (width <= 0 || height <= 0) {
    return Fail(error, AtByte(18) + "image size " + std::to_string(width) + " x " + std::to_string(rawHeight) +
                           "; both must be at least 1");
  }
  if (width > MaxImageWidth || height > MaxImageHeight) {
    return Fail(error, TooBig(std::to_string(width), std::to_string(height)));
  }
  if (planes != 1) return Fail(error, AtByte(26) + std::to_string(planes) + " colour planes; a BMP has 1");
  if (bitCount != 1 && bitCount != 2 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32) {
    return Fail(error, AtByte(28) + std::to_string(bitCount) + " bits per pixel is not a BMP depth");
  }
  if (compression != BiRgb && !(compression == BiBitfields && (bitCount == 16 || bitCount == 32))) {
    return Fail(error, AtByte(30) + "compression " + std::to_string(compression) +
                           " is not supported (uncompressed, or bit fields at 16 and 32 bits, only)");
  }

  uint32_t redMask = 0, greenMask = 0, blueMask = 0;
  if (bitCount == 16 && compression == BiRgb) {
    redMask = 0x7C00, greenMask = 0x03E0, blueMask = 0x001F;
  } else if (bitCount >= 24 && compression == BiRgb) {
    redMask = 0xFF0000, greenMask = 0x00FF00, blueMask = 0x0000FF;
  } else if (compression == BiBitfields) {
    // In a 40-byte header the masks follow it; larger headers hold them.
    const size_t at = FileHeader + 40;
    // After a 40-byte header the masks take bytes 54 to 65, which the header check has not
    // covered.
    if (bytes.size() < at + 12) return Fail(error, "the file ends at byte " + std::to_string(bytes.size()) + ", inside its colour masks");
    redMask = Le32(bytes, at), greenMask = Le32(bytes, at + 4), blueMask = Le32(bytes, at + 8);
  }

  std::vector<uint8_t> paletteLive;
  if (bitCount <= 8) {
    const uint32_t maxColours = 1u << bitCount;
    // A count of 0 stands for the full palette, 256 colours at 8 bits per pixel.
    const uint32_t colours = coloursUsed == 0 ? maxColours : coloursUsed;
    if (colours > maxColours) {
      return Fail(error, AtByte(46) + std::to_string(colours) + " palette colours for " + std::to_string(bitCount) +
                             " bits per pixel");
    }
    const size_t at = FileHeader + infoSize;
    if (bytes.size() < at + 4 * size_t(colours)) {
      return Fail(error, "the file ends at byte " + std::to_string(bytes.size()) + ", inside its palette of " +
                             std::to_string(colours) + " colours");
    }
    // Sized for every index a pixel can hold, not just for the colours present: with 10 colours at
    // 4 bits, index 12 reads as a dead cell instead of running past the table.
    paletteLive.assign(maxColours, 0);
    for (uint32_t i = 0; i < colours; ++i) {
      const size_t e = at + 4 * size_t(i);  // blue, green, red, reserved
      paletteLive[i] = IsDark(uint8_t(bytes[e + 2]), uint8_t(bytes[e + 1]), uint8_t(bytes[e])) ? 1 : 0;
    }
  }

  // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 =
  // 4 units make 16 bytes.
  const size_t stride = ((size_t(width) * bitCount + 31) / 32) * 4;
  const size_t needed = size_t(pixelOffset) + stride * size_t(height);
  if (pixelOffset < FileHeader + infoSize || pixelOffset > bytes.size()) {
    return Fail(error, AtByte(10) + "pixel data offset " + std::to_string(pixelOffset) + " lies outside the file");
  }
  if (bytes.size() < needed) {
    return Fail(error, "the file ends at byte " + std::to_string(bytes.size()) + "; its " + std::to_string(height) +
                           " rows of pixels need it to reach byte " + std::to_string(needed));
  }

  CellCanvas canvas;
  canvas.Extend(width, static_cast<int>(height));
  for (int64_t stored = 0; stored < height; ++stored) {
    // With a positive height the bottom row is stored first: of 3 rows, stored row 0 becomes y =
    // 2.
    const int y = static_cast<int>(topDown ? stored : height - 1 - stored);
    const size_t row = pixelOffset + stride * size_t(stored);
    for (int x = 0; x < width; ++x) {
      bool live;
      if (bitCount <= 8) {
        const size_t bit = size_t(x) * bitCount;
        const unsigned byte = uint8_t(bytes[row + bit / 8]);
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8 and shifts
        // byte 1 by 4, and x = 3 shifts the same byte by 0.
        const unsigned index = (byte >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
        live = paletteLive[index] != 0;
      } else {
        const size_t at = row + size_t(x) * (bitCount / 8);
        uint32_t pixel = 0;
        // Goes from the last byte down, as the lowest comes first: stored blue, green, red become
        // 0xRRGGBB, which the default masks expect.
        for (int b = bitCount / 8 - 1; b >= 0; --b) pixel = (pixel << 8) | uint8_t(bytes[at + size_t(b)]);
        live = IsDark(Channel(pixel, redMask), Channel(pixel, greenMask), Channel(pixel, blueMask));
      }
      if (live) canvas.Set(x, y);
    }
  }
  canvas.Into(image, "BMP");
  return true;
}

}  // namespace tablife
