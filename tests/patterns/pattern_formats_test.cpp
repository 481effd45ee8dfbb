// The readers of formats that place cells by coordinates (Life 1.05 and 1.06,
// macrocell), of PNG and of gzip at their edges; that each gives the same
// cells as an RLE is tested end to end.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "patterns/gzip.h"
#include "patterns/life105.h"
#include "patterns/life106.h"
#include "patterns/macrocell.h"
#include "patterns/png.h"
#include "patterns/pattern_import.h"

namespace tablife {
namespace {

using Parser = std::function<bool(std::string_view, CellImage*, std::string*)>;

// Rows of '.' and 'O'.
std::vector<std::string> Rows(const CellImage& image) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.height; ++y) {
    std::string row;
    for (int x = 0; x < image.width; ++x) row += image.At(x, y) ? 'O' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(PatternFormats, CoordinateFormatsGiveTheBoxOfTheirLiveCells) {
  const struct {
    const char* name;
    Parser parse;
    std::string input;
    std::vector<std::string> rows;
  } cases[] = {
      // Blocks anywhere, a blank line a dead row, overlapping cells once.
      {"1.05", ParseLife105, "#Life 1.05\n#P -100 -100\n*.*\n\n.*\n#P -100 -100\n*\n", {"O.O", "...", ".O."}},
      {"1.05 without #P", ParseLife105, "#Life 1.05\r\n.*\r\n", {"O"}},
      // Far from the centre, the full width of the screen.
      {"1.06 far out", ParseLife106, "#Life 1.06\n1000000 -5\n1000639 -5\n", {std::string("O").append(638, '.').append("O")}},
      {"1.06 empty", ParseLife106, "#Life 1.06\n", {}},
      // A lone leaf as Golly places it: columns -4 to 3, rows -3 to 4.
      {"macrocell leaf", ParseMacrocell, "[M2]\n$$$$...*$....*$\n", {"O.", ".O"}},
      // The generic form of level-1 nodes of cell states, and shared nodes.
      {"macrocell level 1", ParseMacrocell, "[M2]\n1 1 0 0 1\n2 1 0 0 1\n", {"O...", ".O..", "..O.", "...O"}},
      {"macrocell LifeHistory", ParseMacrocell, "[M2]\n#R LifeHistory\n1 3 2 6 5\n", {"O.", ".O"}},
  };
  for (const auto& c : cases) {
    CellImage image;
    std::string error;
    ASSERT_TRUE(c.parse(c.input, &image, &error)) << c.name << ": " << error;
    EXPECT_EQ(Rows(image), c.rows) << c.name;
  }
  CellImage image;
  std::string error;
  ASSERT_TRUE(ParseMacrocell("[M2]\n#R LifeHistory:T640,478+1\n1 3 0 0 0\n", &image, &error)) << error;
  EXPECT_EQ(image.rule, "B3/S23:T640,478+1");
  EXPECT_NE(image.note.find("LifeHistory"), std::string::npos);
  ASSERT_TRUE(ParseLife105("#Life 1.05\n#R 23/36\n*\n", &image, &error)) << error;
  EXPECT_EQ(image.rule, "23/36");
}

TEST(PatternFormats, MalformedCoordinateFilesAreErrorsWithTheirPlace) {
  const struct {
    Parser parse;
    std::string input;
    std::string message;
  } cases[] = {
      {ParseLife105, "#Life 1.05\n.*\n.o\n", "line 3, column 2: 'o' is not a Life 1.05 cell"},
      {ParseLife105, "#Life 1.05\n#P 1\n*\n", "line 2, column 5: '#P' wants"},
      {ParseLife105, "#Life 1.05\n#P 0 0\n*\n#P 640 0\n*\n", "span 641 x 1 cells"},
      {ParseLife106, "#Life 1.06\n1 2\n3\n", "line 3, column 2: a Life 1.06 line"},
      {ParseLife106, "#Life 1.06\n1 2 3\n", "line 2, column 5: '3'"},
      {ParseLife106, "#Life 1.06\n0 0\n0 480\n", "span 1 x 481 cells"},
      {ParseLife106, "x = 1\n", "line 1: a Life 1.06 file begins"},
      {ParseMacrocell, "[M2]\n*$$$$$$$$*\n", "line 2: a leaf has more than 8 rows"},
      {ParseMacrocell, "[M2]\n*********$\n", "line 2: a leaf row of more than 8 cells"},
      {ParseMacrocell, "[M2]\n1 0 2 0 0\n", "line 2: cell state 2; only two-state"},
      {ParseMacrocell, "[M2]\n#R LifeHistory\n1 0 7 0 0\n", "cell state 7; LifeHistory has states 0 to 6"},
      {ParseMacrocell, "[M2]\n4 1 0 0\n", "line 2: a node line is its level and four node numbers"},
      {ParseMacrocell, "[M2]\n0 0 0 0 0\n", "a node of level 0"},
      {ParseMacrocell, "[M2]\n#C nothing\n", "no nodes"},
  };
  for (const auto& c : cases) {
    CellImage image;
    std::string error;
    EXPECT_FALSE(c.parse(c.input, &image, &error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << "wanted \"" << c.message << "\", got \"" << error << "\"";
  }
}

// A macrocell file of the live cells (x, y) in a square of 2^level cells a
// side from its top-left corner, each node written before the nodes above it.
std::string Macrocell(const std::vector<std::pair<int, int>>& cells, int level) {
  std::string lines;
  int count = 0;
  const auto live = [&](int x, int y) {
    for (const auto& [cx, cy] : cells)
      if (cx == x && cy == y) return true;
    return false;
  };
  std::function<int(int, int, int)> node = [&](int lv, int x0, int y0) {
    const int side = 1 << lv;
    bool any = false;
    for (const auto& [x, y] : cells) any = any || (x >= x0 && x < x0 + side && y >= y0 && y < y0 + side);
    if (!any) return 0;
    std::string line;
    if (lv == 3) {
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) line += live(x0 + x, y0 + y) ? '*' : '.';
        line += '$';
      }
    } else {
      line = std::to_string(lv);
      for (int k = 0; k < 4; ++k) {
        line += ' ';
        line += std::to_string(node(lv - 1, x0 + (k & 1) * side / 2, y0 + (k >> 1) * side / 2));
      }
    }
    lines += line + "\n";
    return ++count;
  };
  node(level, 0, 0);
  return std::string("[M2]\n").append(lines);
}

// A pattern too big for the screen is refused with the span of all its live
// cells, not of those read up to the first beyond the screen.
TEST(PatternFormats, APatternTooBigSaysItsWholeSpan) {
  const struct {
    Parser parse;
    std::string input;
    std::string span;
  } cases[] = {
      {ParseMacrocell, Macrocell({{0, 0}, {505, 505}}, 10), "span 506 x 506 cells"},
      {ParseMacrocell, Macrocell({{3, 0}, {0, 700}, {2047, 9}}, 11), "span 2048 x 701 cells"},
      {ParseLife106, "#Life 1.06\n0 0\n0 500\n700 0\n", "span 701 x 501 cells"},
      {ParseLife105, "#Life 1.05\n#P 0 0\n*\n#P 0 500\n*\n#P -700 0\n*\n", "span 701 x 501 cells"},
      // A fault after the cells that do not fit: the span of those before it.
      {ParseLife106, "#Life 1.06\n0 0\n0 500\n700 0\nbad\n900 0\n", "span 701 x 501 cells"},
  };
  for (const auto& c : cases) {
    CellImage image;
    std::string error;
    EXPECT_FALSE(c.parse(c.input, &image, &error)) << c.span;
    EXPECT_NE(error.find(c.span + ", more than the 640 x 480 screen"), std::string::npos)
        << "wanted '" << c.span << "', got '" << error << "'";
  }
  // Just within: the box is drawn.
  CellImage image;
  std::string error;
  ASSERT_TRUE(ParseMacrocell(Macrocell({{0, 0}, {639, 479}}, 10), &image, &error)) << error;
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  EXPECT_TRUE(image.At(0, 0) && image.At(639, 479));
}

// An RGBA PNG of `pixels` (4 bytes each) written with libpng.
std::string Png(int width, int height, const std::vector<uint8_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

TEST(PatternFormats, PngPixelsAreLiveWhenDarkerThanHalfOverWhite) {
  const std::vector<uint8_t> pixels = {
      0, 0, 0, 255,        // black: live
      0, 0, 0, 0,          // transparent black: white, dead
      127, 127, 127, 255,  // just darker than half: live
      128, 128, 128, 255,  // just lighter: dead
      0, 0, 0, 129,        // black over white at 129/255: 126, live
      0, 0, 0, 127,        // at 127/255: 128, dead
      255, 0, 0, 255,      // red, 76: live
      0, 255, 0, 255,      // green, 150: dead
  };
  CellImage image;
  std::string error;
  ASSERT_TRUE(ParsePng(Png(8, 1, pixels), &image, &error)) << error;
  EXPECT_EQ(Rows(image), std::vector<std::string>{"O.O.O.O."});

  std::string wide = Png(641, 1, std::vector<uint8_t>(641 * 4, 0));
  EXPECT_FALSE(ParsePng(wide, &image, &error));
  EXPECT_NE(error.find("641 x 1 cells"), std::string::npos) << error;
  std::string cut = Png(8, 1, pixels);
  cut.resize(cut.size() - 20);
  EXPECT_FALSE(ParsePng(cut, &image, &error));
  EXPECT_FALSE(error.empty());
}

// A 16-bit grey PNG of `levels` (`width` a row) that gives its gamma, written
// with or without Adam7 interlacing.
std::string Grey16Png(int width, const std::vector<uint16_t>& levels, bool interlaced) {
  const int height = int(levels.size()) / width;
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng could not write the test picture";
    png_destroy_write_struct(&png, &info);
    return out;
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t size) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), size);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 16, PNG_COLOR_TYPE_GRAY,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_gAMA_fixed(png, info, 45455);  // 1/2.2, about what sRGB is
  png_write_info(png, info);
  png_set_swap(png);  // the levels are in this machine's order, PNG's is big-endian
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows[size_t(y)] = reinterpret_cast<png_bytep>(const_cast<uint16_t*>(&levels[size_t(y * width)]));
  }
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Interlacing changes how the pixels travel, never what they are: a 16-bit
// grey picture with a gamma reads the same either way (an earlier reader got
// the interlaced one wrong), darker than half being live.
TEST(PatternFormats, SixteenBitGreyWithGammaReadsTheSameInterlacedOrNot) {
  constexpr int Width = 8;
  const uint16_t levels[] = {0x0000, 0xFFFF, 0x7C00, 0x8400};  // live, dead, live, dead
  std::vector<uint16_t> picture;
  std::vector<std::string> wanted;
  for (int y = 0; y < 8; ++y) {
    std::string row;
    for (int x = 0; x < Width; ++x) {
      const int k = (x + 3 * y) % 4;
      picture.push_back(levels[k]);
      row += k % 2 == 0 ? 'O' : '.';
    }
    wanted.push_back(row);
  }
  for (const bool interlaced : {false, true}) {
    CellImage image;
    std::string error;
    ASSERT_TRUE(ParsePng(Grey16Png(Width, picture, interlaced), &image, &error)) << error;
    EXPECT_EQ(Rows(image), wanted) << (interlaced ? "interlaced" : "not interlaced");
  }
}

std::string Gzip(const std::string& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, uLong(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(PatternFormats, GzipIsHeldToTheLimitOfWhatItHolds) {
  const std::string text = "#Life 1.06\n0 0\n";
  std::string head, out, error;
  bool tooLarge = false;
  const auto limit = [&](size_t most) {
    return [&head, most](std::string_view h) {
      head = std::string(h);
      return most;
    };
  };
  ASSERT_TRUE(Gunzip(Gzip(text) + Gzip(text), limit(100), &out, &tooLarge, &error)) << error;
  EXPECT_EQ(out, text + text);
  EXPECT_EQ(head, (text + text).substr(0, GunzipHeadBytes));
  // Exactly the limit passes, one byte more does not.
  EXPECT_TRUE(Gunzip(Gzip(std::string(1000, 'x')), limit(1000), &out, &tooLarge, &error)) << error;
  EXPECT_FALSE(Gunzip(Gzip(std::string(1001, 'x')), limit(1000), &out, &tooLarge, &error));
  EXPECT_TRUE(tooLarge);
  // Of a far larger file, no more than one byte past the limit is inflated.
  EXPECT_FALSE(Gunzip(Gzip(std::string(50 << 20, 'x')), limit(1000), &out, &tooLarge, &error));
  EXPECT_TRUE(tooLarge);
  EXPECT_LE(out.size(), 1001u);

  const struct {
    std::string input;
    const char* message;
  } faults[] = {
      {Gzip(text).substr(0, 12), "ends early"},
      {Gzip(text) + "junk", "data after the end of the gzip stream"},
      {std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\xff\xff", 12), "corrupt gzip data"},
  };
  for (const auto& f : faults) {
    EXPECT_FALSE(Gunzip(f.input, limit(100), &out, &tooLarge, &error)) << f.message;
    EXPECT_FALSE(tooLarge);
    EXPECT_NE(error.find(f.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace tablife
