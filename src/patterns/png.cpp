#include "patterns/png.h"

#ifndef __EMSCRIPTEN__
#include <png.h>
#include <zlib.h>
#endif

#include <array>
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

#ifdef __EMSCRIPTEN__
// CRC-32 as PNG's chunks carry it (the web build has no zlib).
uint32_t ChunkCrc(const uint8_t* data, size_t length) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}
#else
uint32_t ChunkCrc(const uint8_t* data, size_t length) { return uint32_t(crc32(0, data, uInt(length))); }
#endif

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
      const auto* checked = reinterpret_cast<const uint8_t*>(bytes.data() + at + 4);
      if (ChunkCrc(checked, length + 4) == BigEndian32(bytes, at + 8 + length)) {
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

enum class Stage { Header, Pixels };

// What a decoder keeps of a picture: the pixel of every cell, `columns` x
// `cellRows` of them. Decoding fails with its reason in `message`, or with
// `tooBig` set when the picture is larger than the screen, or `notCells`
// when a kit's picture is no whole number of cells.
struct Decoded {
  std::vector<uint8_t> pixels;  // 8-bit sRGB RGBA, not premultiplied, `columns` a row
  uint32_t width = 0, height = 0;
  size_t columns = 0, cellRows = 0;
  Stage stage = Stage::Header;
  bool tooBig = false, notCells = false;
  char message[256] = "";
};

// The cells of a `width` x `height` picture drawn as `look` says (none: a
// pixel a cell), checked before a pixel is decoded.
bool ShapeCells(uint32_t width, uint32_t height, const KitPngLook* look, Decoded* out) {
  out->width = width;
  out->height = height;
  const uint32_t scale = look ? uint32_t(look->scale) : 1, grid = look && look->grid ? 1 : 0;
  if (width > uint32_t(MaxImageWidth) * scale + grid || height > uint32_t(MaxImageHeight) * scale + grid) {
    out->tooBig = true;
    return false;
  }
  if (width <= grid || height <= grid || (width - grid) % scale != 0 || (height - grid) % scale != 0) {
    out->notCells = true;
    return false;
  }
  out->columns = (width - grid) / scale;
  out->cellRows = (height - grid) / scale;
  return true;
}

// The pixel a cell is read at, across and down: the middle of its block,
// inside its grid lines.
uint32_t MiddleOfBlock(const KitPngLook* look) {
  if (!look) return 0;
  const uint32_t scale = uint32_t(look->scale), grid = look->grid ? 1 : 0;
  return grid + (scale - grid) / 2;
}

#ifdef __EMSCRIPTEN__
// The width and height the header gives: it comes first and fits the file
// (ChunkThatDoesNotFit came first).
bool HeaderSize(std::string_view bytes, uint32_t* width, uint32_t* height, Decoded* out) {
  const size_t at = Signature.size();
  if (BigEndian32(bytes, at) != 13) {
    std::snprintf(out->message, sizeof out->message, "the header (IHDR) is not 13 bytes long");
    return false;
  }
  *width = BigEndian32(bytes, at + 8);
  *height = BigEndian32(bytes, at + 12);
  if (*width == 0 || *height == 0 || *width > 0x7FFFFFFFu || *height > 0x7FFFFFFFu) {
    std::snprintf(out->message, sizeof out->message, "the header (IHDR) gives an invalid size of %u x %u",
                  unsigned(*width), unsigned(*height));
    return false;
  }
  return true;
}

// The most pixels the browser is asked to decode: a kit's picture of the
// whole screen at ten pixels a cell with grid lines, and more than any other
// picture of the screen needs.
constexpr uint64_t MaxBrowserPixels = uint64_t(1) << 25;

// The pixels the browser decoded, and the bytes they are of.
struct GivenPixels {
  std::string bytes;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::string failure;
};
GivenPixels& Given() {
  static GivenPixels given;
  return given;
}

// The web build has no libpng: the page's browser decoded the picture and
// gave its pixels (GivePngPixels) before the file was read.
bool DecodeRgba(std::string_view bytes, const KitPngLook* look, Decoded* out) {
  out->stage = Stage::Header;
  uint32_t width = 0, height = 0;
  if (!HeaderSize(bytes, &width, &height, out) || !ShapeCells(width, height, look, out)) return false;
  out->stage = Stage::Pixels;
  if (uint64_t(width) * height > MaxBrowserPixels) {
    std::snprintf(out->message, sizeof out->message, "the page decodes at most %llu pixels, and these are %u x %u",
                  static_cast<unsigned long long>(MaxBrowserPixels), unsigned(width), unsigned(height));
    return false;
  }
  const GivenPixels& given = Given();
  if (given.bytes != bytes) {
    std::snprintf(out->message, sizeof out->message, "the browser was not asked to decode them");
    return false;
  }
  if (!given.failure.empty()) {
    std::snprintf(out->message, sizeof out->message, "%s", given.failure.c_str());
    return false;
  }
  if (given.width != width || given.height != height || given.rgba.size() != size_t(width) * height * 4) {
    std::snprintf(out->message, sizeof out->message, "the browser decoded %u x %u pixels where the header says %u x %u",
                  unsigned(given.width), unsigned(given.height), unsigned(width), unsigned(height));
    return false;
  }
  const size_t scale = look ? size_t(look->scale) : 1, middle = MiddleOfBlock(look);
  out->pixels.resize(out->columns * out->cellRows * 4);
  for (size_t y = 0; y < out->cellRows; ++y)
    for (size_t x = 0; x < out->columns; ++x)
      std::memcpy(&out->pixels[(y * out->columns + x) * 4], &given.rgba[((y * scale + middle) * width + x * scale + middle) * 4],
                  4);
  return true;
}
#else
// What libpng's callbacks share with the reader: the input and how far it is
// read, and where the error that ends the read is told.
struct PngInput {
  std::string_view bytes;
  size_t at = 0;
  Decoded* out = nullptr;
  std::vector<png_bytep> rows;
  std::vector<uint8_t> line;  // one row of the file, for a picture kept in part
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (length > input->bytes.size() - input->at) png_error(png, "read beyond end of data");
  std::memcpy(out, input->bytes.data() + input->at, length);
  input->at += length;
}

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
  std::snprintf(input->out->message, sizeof input->out->message, "%s", message);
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

// Decodes the PNG to 8-bit sRGB RGBA rows, as libpng's simplified reader
// does (the same transformations: expanded, grey to colour, 16 bits scaled,
// opaque alpha added, the file's gamma or sRGB for 8 bits and linear for 16
// bits when it gives none). Only plain values live across the setjmp: what
// the read fills lives with the caller. Fails with libpng's reason.
// Only the middle pixel of every cell's block is kept, a row at a time: a
// kit's picture at a large scale never needs the whole picture in memory.
bool DecodeWithLibpng(PngInput* input, const KitPngLook* look) {
  Decoded* out = input->out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, input, OnError, OnWarning);
  if (png == nullptr) {
    std::snprintf(out->message, sizeof out->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(out->message, sizeof out->message, "out of memory");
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
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  if (!ShapeCells(width, height, look, out)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const png_uint_32 scale = look ? png_uint_32(look->scale) : 1;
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
    input->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) input->rows[y] = out->pixels.data() + size_t(y) * width * 4;
    png_read_image(png, input->rows.data());
  } else {
    if (passes > 1) png_error(png, "interlaced, which a picture tablife draws never is");
    input->line.resize(size_t(width) * 4);
    const png_uint_32 middle = MiddleOfBlock(look);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, input->line.data(), nullptr);
      if (y < middle || (y - middle) % scale != 0 || (y - middle) / scale >= out->cellRows) continue;
      uint8_t* kept = out->pixels.data() + size_t((y - middle) / scale) * out->columns * 4;
      for (size_t x = 0; x < out->columns; ++x) std::memcpy(kept + x * 4, &input->line[(x * scale + middle) * 4], 4);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool DecodeRgba(std::string_view bytes, const KitPngLook* look, Decoded* out) {
  PngInput input;
  input.bytes = bytes;
  input.out = out;
  return DecodeWithLibpng(&input, look);
}
#endif

}  // namespace

std::string KitPngText(const KitPngLook& look) {
  return std::string("live=") + (look.liveWhite ? "white" : "black") + " scale=" + std::to_string(look.scale) +
         " grid=" + (look.grid ? "yes" : "no");
}

bool HasPngMagic(std::string_view bytes) { return bytes.rfind(Signature, 0) == 0; }

#ifdef __EMSCRIPTEN__
bool PngWantsPixels(std::string_view bytes) {
  if (!HasPngMagic(bytes) || !ChunkThatDoesNotFit(bytes).empty() || Given().bytes == bytes) return false;
  KitPngLook look;
  const bool kit = KitLookOf(bytes, &look);
  Decoded decoded;
  uint32_t width = 0, height = 0;
  return HeaderSize(bytes, &width, &height, &decoded) && ShapeCells(width, height, kit ? &look : nullptr, &decoded) &&
         uint64_t(width) * height <= MaxBrowserPixels;
}

void GivePngPixels(std::string_view bytes, uint32_t width, uint32_t height, std::vector<uint8_t> rgba,
                   std::string failure) {
  Given() = GivenPixels{std::string(bytes), width, height, std::move(rgba), std::move(failure)};
}
#endif

bool ParsePng(std::string_view bytes, CellImage* image, std::string* error) {
  if (!HasPngMagic(bytes)) return Fail(error, "not a PNG file: it does not begin with the PNG signature");
  if (const std::string fault = ChunkThatDoesNotFit(bytes); !fault.empty()) {
    return Fail(error, "not a PNG this tool reads: " + fault);
  }
  KitPngLook look;
  const bool kit = KitLookOf(bytes, &look);
  Decoded decoded;
  if (!DecodeRgba(bytes, kit ? &look : nullptr, &decoded)) {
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
                           decoded.message);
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
}

}  // namespace tablife
