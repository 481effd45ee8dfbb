#include "patterns/png.h"

#ifndef __EMSCRIPTEN__
#include <png.h>
#include <zlib.h>
#endif

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "patterns/formats.h"
#include "patterns/reader_support.h"

namespace tablife {

using namespace detail;

namespace {

constexpr std::string_view Signature("\x89PNG\r\n\x1a\n", 8);

uint32_t BigEndian32(std::string_view bytes, size_t at) {
  const auto b = [&](size_t i) { return uint32_t(uint8_t(bytes[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// The chunks in front of the image data each fit in the file: a chunk that
// claims more bytes than follow is refused here, before libpng sets memory
// aside for it (libpng only warns about such a length and goes on). The image
// data itself libpng reads a piece at a time, and what follows it is never
// read. Empty when they fit, else the fault.
// The header comes first: libpng skips the chunks it is told to skip without
// looking where they stand.
std::string ChunkThatDoesNotFit(std::string_view bytes) {
  size_t at = Signature.size();
  while (bytes.size() - at >= 8) {
    const uint32_t length = BigEndian32(bytes, at);
    const std::string_view type = bytes.substr(at + 4, 4);
    bool letters = true;
    for (char c : type) letters &= (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const std::string named = "the " + (letters ? std::string(type) + " " : std::string()) + "chunk";
    if (at == Signature.size() && type != "IHDR") return AtByte(at) + named + " comes before the header (IHDR)";
    if (type == "IDAT") break;
    const size_t follow = bytes.size() - at - 8;  // its data and its CRC
    if (length > follow || follow - length < 4) {
      return AtByte(at) + named + " claims " + std::to_string(length) +
             " bytes, which with its CRC is more than the " + std::to_string(follow) + " bytes left in the file";
    }
    at += 12 + size_t(length);
  }
  return {};
}

#ifndef __EMSCRIPTEN__
// The look a kit's PNG gives in its tEXt chunk, when it has one ahead of the
// pixels (the chunks before IDAT fit the file: ChunkThatDoesNotFit came
// first). Only a chunk of our keyword and at most MaxKitText bytes is looked
// at, and only when its CRC holds; any other text is left unread.
constexpr size_t MaxKitText = 64;

bool KitLookOf(std::string_view bytes, KitPngLook* look) {
  size_t at = Signature.size();
  while (bytes.size() - at >= 12) {
    const uint32_t length = BigEndian32(bytes, at);
    const std::string_view type = bytes.substr(at + 4, 4);
    if (type == "IDAT" || bytes.size() - at - 12 < length) return false;
    const std::string_view data = bytes.substr(at + 8, length);
    const std::string keyword = std::string(KitPngKeyword) + '\0';
    if (type == "tEXt" && length <= MaxKitText && data.rfind(keyword, 0) == 0) {
      const auto* checked = reinterpret_cast<const Bytef*>(bytes.data() + at + 4);
      if (crc32(0, checked, uInt(length + 4)) == BigEndian32(bytes, at + 8 + length)) {
        const std::string text(data.substr(keyword.size()));
        char live[8] = "", grid[4] = "";
        int scale = 0, used = 0;
        if (std::sscanf(text.c_str(), "live=%5[a-z] scale=%4d grid=%3[a-z]%n", live, &scale, grid, &used) != 3 ||
            size_t(used) != text.size()) {
          return false;
        }
        const KitPngLook read{scale, std::string_view(grid) == "yes", std::string_view(live) == "white"};
        // Written back as it was: nothing else (no "scale=04", no "live=red") is the kit's.
        if (scale < 1 || (read.grid && scale < 2) || KitPngText(read) != text) return false;
        *look = read;
        return true;
      }
    }
    at += 12 + size_t(length);
  }
  return false;
}

// What libpng's callbacks share with the reader: the input and how far it is
// read, and the message of the error that ends the read.
struct PngInput {
  std::string_view bytes;
  size_t at = 0;
  char message[256] = "";
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (length > input->bytes.size() - input->at) png_error(png, "read beyond end of data");
  std::memcpy(out, input->bytes.data() + input->at, length);
  input->at += length;
}

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
  std::snprintf(input->message, sizeof input->message, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The ancillary chunks that change how pixels read (transparency, gamma,
// colour space); libpng skips every other one unread, text included.
constexpr png_byte ChunksUsed[] = {
    'b', 'K', 'G', 'D', '\0', 'c', 'H', 'R', 'M', '\0', 'g', 'A', 'M', 'A', '\0', 'i', 'C', 'C', 'P', '\0',
    's', 'B', 'I', 'T', '\0', 's', 'R', 'G', 'B', '\0', 't', 'R', 'N', 'S', '\0',
};

// A chunk libpng keeps in memory is never longer than the largest PNG read.
constexpr png_alloc_size_t ChunkMemoryLimit = MaxPngBytes;
// How many chunks of a kind libpng keeps (text and the like, skipped anyway).
constexpr png_uint_32 ChunkCacheLimit = 64;

enum class Stage { Header, Pixels };

// Decodes the PNG to 8-bit sRGB RGBA rows, as libpng's simplified reader
// does (the same transformations: expanded, grey to colour, 16 bits scaled,
// opaque alpha added, the file's gamma or sRGB for 8 bits and linear for 16
// bits when it gives none). Only plain values live across the setjmp: what
// the read fills lives with the caller. Fails with libpng's reason, or with
// `tooBig` set when the picture is larger than the screen.
// With `look` (a kit's picture) only the middle pixel of every cell's block
// is kept, `columns` x `cellRows` of them, a row at a time: a large scale
// never needs the whole picture in memory. Such a picture that is no whole
// number of cells fails with `notCells` set.
struct Decoded {
  std::vector<uint8_t> pixels;  // RGBA, `columns` a row
  std::vector<png_bytep> rows;
  std::vector<uint8_t> line;    // one row of the file, for a picture kept in part
  png_uint_32 width = 0, height = 0;
  size_t columns = 0, cellRows = 0;
  Stage stage = Stage::Header;
  bool tooBig = false, notCells = false;
};

bool DecodeRgba(PngInput* input, const KitPngLook* look, Decoded* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, input, OnError, OnWarning);
  if (png == nullptr) {
    std::snprintf(input->message, sizeof input->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(input->message, sizeof input->message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, input, ReadFromMemory);
  png_set_benign_errors(png, 1);  // warnings, as for the simplified reader
  png_set_chunk_malloc_max(png, ChunkMemoryLimit);
  png_set_chunk_cache_max(png, ChunkCacheLimit);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, ChunksUsed, int(sizeof ChunksUsed / 5));
  out->stage = Stage::Header;
  png_read_info(png, info);
  const png_uint_32 width = out->width = png_get_image_width(png, info);
  const png_uint_32 height = out->height = png_get_image_height(png, info);
  const png_uint_32 scale = look ? png_uint_32(look->scale) : 1, grid = look && look->grid ? 1 : 0;
  // Checked before a pixel is decompressed.
  if (width > png_uint_32(MaxImageWidth) * scale + grid || height > png_uint_32(MaxImageHeight) * scale + grid) {
    out->tooBig = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (width <= grid || height <= grid || (width - grid) % scale != 0 || (height - grid) % scale != 0) {
    out->notCells = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  out->columns = (width - grid) / scale;
  out->cellRows = (height - grid) / scale;
  out->stage = Stage::Pixels;
  const png_byte colourType = png_get_color_type(png, info);
  const bool colour = colourType & PNG_COLOR_MASK_COLOR;
  const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  const bool sixteen = png_get_bit_depth(png, info) == 16;
  png_set_expand(png);
  if (!colour) png_set_gray_to_rgb(png);
  png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, sixteen ? PNG_GAMMA_LINEAR : PNG_DEFAULT_sRGB);
  if (sixteen) png_set_scale_16(png);
  if (!alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unsupported transformation");
  // Sized before the read: nothing that allocates runs after a longjmp.
  out->pixels.resize(out->columns * out->cellRows * 4);
  if (scale == 1) {
    out->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) out->rows[y] = out->pixels.data() + size_t(y) * width * 4;
    png_read_image(png, out->rows.data());
  } else {
    if (passes > 1) png_error(png, "interlaced, which a picture tablife draws never is");
    out->line.resize(size_t(width) * 4);
    const png_uint_32 middle = grid + (scale - grid) / 2;  // of a cell's block, inside its grid lines
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, out->line.data(), nullptr);
      if (y < middle || (y - middle) % scale != 0 || (y - middle) / scale >= out->cellRows) continue;
      uint8_t* kept = out->pixels.data() + size_t((y - middle) / scale) * out->columns * 4;
      for (size_t x = 0; x < out->columns; ++x) std::memcpy(kept + x * 4, &out->line[(x * scale + middle) * 4], 4);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}
#endif

}  // namespace

std::string KitPngText(const KitPngLook& look) {
  return std::string("live=") + (look.liveWhite ? "white" : "black") + " scale=" + std::to_string(look.scale) +
         " grid=" + (look.grid ? "yes" : "no");
}

bool HasPngMagic(std::string_view bytes) { return bytes.rfind(Signature, 0) == 0; }

bool ParsePng(std::string_view bytes, CellImage* image, std::string* error) {
  if (!HasPngMagic(bytes)) return Fail(error, "not a PNG file: it does not begin with the PNG signature");
  if (const std::string fault = ChunkThatDoesNotFit(bytes); !fault.empty()) {
    return Fail(error, "not a PNG this tool reads: " + fault);
  }
#ifdef __EMSCRIPTEN__
  // The web build has no libpng.
  (void)image;
  return Fail(error, "PNG pictures are not read in the web build; make the pattern RLE with 'tablife-kit export'");
#else
  PngInput input;
  input.bytes = bytes;
  KitPngLook look;
  const bool kit = KitLookOf(bytes, &look);
  Decoded decoded;
  if (!DecodeRgba(&input, kit ? &look : nullptr, &decoded)) {
    const std::string width = std::to_string(decoded.width), height = std::to_string(decoded.height);
    if (decoded.tooBig && !kit) return Fail(error, TooBig(width, height));
    if (decoded.tooBig || decoded.notCells) {
      const std::string grid = look.grid ? " with grid lines" : "";
      return Fail(error, "the PNG says tablife drew it at " + std::to_string(look.scale) + " pixels a cell" + grid +
                             ", but its " + width + " x " + height + " pixels are " +
                             (decoded.tooBig ? "more cells than the 640 x 480 screen" : "no whole number of cells"));
    }
    return Fail(error, std::string(decoded.stage == Stage::Header ? "not a PNG this tool reads: "
                                                                  : "the PNG's pixels cannot be read: ") +
                           input.message);
  }
  // A pixel is dark when its luminance, laid over white, is below half.
  const auto dark = [&](size_t x, size_t y) {
    const uint8_t* p = &decoded.pixels[(y * decoded.columns + x) * 4];
    // Over white: c * a + 255 * (255 - a), in 255ths.
    const unsigned a = p[3];
    const auto over = [a](unsigned c) { return c * a + 255 * (255 - a); };
    return 299 * over(p[0]) + 587 * over(p[1]) + 114 * over(p[2]) < 127500u * 255;
  };
  // In the kit's own picture live is the colour it names; in any other, dark.
  const bool liveDark = !kit || !look.liveWhite;
  CellCanvas canvas;
  canvas.Extend(static_cast<int>(decoded.columns), static_cast<int>(decoded.cellRows));
  for (size_t y = 0; y < decoded.cellRows; ++y)
    for (size_t x = 0; x < decoded.columns; ++x)
      if (dark(x, y) == liveDark) canvas.Set(int(x), int(y));
  canvas.Into(image, "PNG");
  return true;
#endif
}

}  // namespace tablife
