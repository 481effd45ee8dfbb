/*
 * Draws the whole world into a buffer of 32-bit pixels, then has libpng encode that buffer as RGB
 * into a string. libpng writes through Append and reports failure through Fail, which jumps back
 * into EncodeColourPng. The caller's string is set only once the encoding has ended, so a failure
 * leaves it as it was.
 */
#include "view/colour_png.h"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <vector>

#include "core/world.h"
#include "picture/draw.h"
#include "picture/viewport.h"

namespace tablife {

namespace {

void Append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void Flush(png_structp) {}
// libpng does not allow an error handler to return, so this one jumps to the setjmp in
// EncodeColourPng. The text is stored before the jump, because `message` may not outlast it.
[[noreturn]] void Fail(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = std::string("PNG encoding failed: ") + message;
  png_longjmp(png, 1);
}
void Warn(png_structp, png_const_charp) {}

// The rows, outside the function that holds the jump point.
[[gnu::noinline]] void WriteRows(png_structp png, png_infop info, const std::vector<uint32_t>& pixels,
                                 std::vector<png_byte>& row) {
  png_set_IHDR(png, info, WorldColumns, WorldRows, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  row.resize(size_t(WorldColumns) * 3);
  for (int y = 0; y < WorldRows; ++y) {
    for (int x = 0; x < WorldColumns; ++x) {
      const uint32_t argb = pixels[size_t(y) * WorldColumns + size_t(x)];
      // The cast to png_byte keeps the low eight bits: 0xFF112233 gives 0x11, 0x22 and 0x33, and
      // the alpha byte is dropped.
      row[size_t(x) * 3] = png_byte(argb >> 16);
      row[size_t(x) * 3 + 1] = png_byte(argb >> 8);
      row[size_t(x) * 3 + 2] = png_byte(argb);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
}

}  // namespace

bool EncodeColourPng(const uint8_t* plane, const picture::CellHistory* ages, std::string* out, std::string* error) {
  std::vector<uint32_t> pixels(static_cast<std::size_t>(WorldCells));
  const picture::Viewport whole;  // one pixel a cell, row 1's first cell at the top left
  const int pitch = WorldColumns * int(sizeof(uint32_t));
  if (ages)
    picture::DrawView(*ages, whole, pixels.data(), WorldColumns, WorldRows, pitch);
  else
    picture::DrawView(plane, whole, pixels.data(), WorldColumns, WorldRows, pitch);
  std::string encoded;
  // The row buffer lives here and not in WriteRows, because a longjmp out of WriteRows would skip
  // its destructor.
  std::vector<png_byte> row;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, Fail, Warn);
  if (!png) {
    *error = "PNG encoding failed: out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 the first time and 1 when Fail comes back, with `error` filled in by then.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &encoded, Append, Flush);
  WriteRows(png, info, pixels, row);
  png_destroy_write_struct(&png, &info);
  *out = std::move(encoded);
  return true;
}

}  // namespace tablife
