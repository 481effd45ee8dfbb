#include "patterns/png.h"

#include <png.h>

#include <cstdint>
#include <vector>

#include "patterns/reader_support.h"

namespace tablife {

using namespace detail;

namespace {

constexpr std::string_view Signature("\x89PNG\r\n\x1a\n", 8);

// The simplified API frees what it holds when it fails, but not after a
// successful begin without a finish.
struct PngImage {
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

}  // namespace

bool HasPngMagic(std::string_view bytes) { return bytes.rfind(Signature, 0) == 0; }

bool ParsePng(std::string_view bytes, CellImage* image, std::string* error) {
  if (!HasPngMagic(bytes)) return Fail(error, "not a PNG file: it does not begin with the PNG signature");
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size())) {
    return Fail(error, std::string("not a PNG this tool reads: ") + png.image.message);
  }
  const png_uint_32 width = png.image.width, height = png.image.height;
  // Checked before a pixel is decompressed.
  if (width > png_uint_32(MaxImageWidth) || height > png_uint_32(MaxImageHeight)) {
    return Fail(error, TooBig(std::to_string(width), std::to_string(height)));
  }
  png.image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(size_t(PNG_IMAGE_SIZE(png.image)));
  if (!png_image_finish_read(&png.image, nullptr, pixels.data(), 0, nullptr)) {
    return Fail(error, std::string("the PNG's pixels cannot be read: ") + png.image.message);
  }
  CellCanvas canvas;
  canvas.Extend(static_cast<int>(width), static_cast<int>(height));
  for (png_uint_32 y = 0; y < height; ++y) {
    for (png_uint_32 x = 0; x < width; ++x) {
      const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
      // Over white: c * a + 255 * (255 - a), in 255ths.
      const unsigned a = p[3];
      const auto over = [a](unsigned c) { return c * a + 255 * (255 - a); };
      if (299 * over(p[0]) + 587 * over(p[1]) + 114 * over(p[2]) < 127500u * 255) canvas.Set(int(x), int(y));
    }
  }
  canvas.Into(image, "PNG");
  return true;
}

}  // namespace tablife
