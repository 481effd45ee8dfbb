// Pattern import: every format gives the same cells, placement puts them
// where asked, and malformed input is refused with its line or byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/display_plane.h"
#include "patterns/bmp.h"
#include "patterns/cells.h"
#include "patterns/pbm.h"
#include "patterns/rle.h"
#include "io/pattern_file.h"
#include "patterns/pattern_import.h"
#include "patterns/placement.h"
#include "patterns/random_soup.h"
#include "support/temp_dir.h"
#include "support/test_support.h"

namespace tablife {
namespace {

// 13 x 4 and lopsided every way, so that a flip, a shift or lost row padding
// shows: a glider with a cell in the last column of the first and last rows.
const std::vector<std::string> Fixture = {
    ".O..........O",
    "..O..........",
    "OOO..........",
    "............O",
};

// Cells go in row by row from the top, one 0 or 1 each, so the result holds 52 entries and cell
// (x, y) sits at index y * 13 + x. The tests compare against this order.
CellImage FixtureImage() {
  CellImage image;
  image.width = 13;
  image.height = 4;
  for (const std::string& row : Fixture)
    for (char c : row) image.cells.push_back(c == 'O');
  return image;
}

// The image's rule is left out on purpose: one RLE input names B3/S23 in its header, and the
// fixture image carries no rule.
bool SameCells(const CellImage& a, const CellImage& b) {
  return a.width == b.width && a.height == b.height && a.cells == b.cells;
}

// Least significant byte first, as BMP stores its numbers: 2835, which is 0x0B13, becomes 13 0B 00
// 00.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

// A BMP of the fixture written here: `bits` 1, 8 or 24; live cells black.
// With `liveIndex` 0 a two-colour palette lists black first.
std::string FixtureBmp(int bits, bool topDown, int liveIndex = 1) {
  const int w = 13, h = 4;
  // BMP rows are padded to whole 32-bit words. The 13 pixels take 4 bytes at 1 bit, 16 at 8 bits
  // and 40 at 24 bits, so every depth used here has padding for a reader to skip.
  const int stride = ((w * bits + 31) / 32) * 4;
  const int colours = bits <= 8 ? (1 << bits) : 0;
  // The pixels start behind the 14-byte file header, the 40-byte info header and four bytes per
  // palette entry: byte 62 at 1 bit, 1078 at 8 bits, 54 at 24 bits.
  const uint32_t offset = 14 + 40 + 4 * uint32_t(colours);
  std::string b = "BM";
  Put32(b, offset + uint32_t(stride * h));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, w);
  // The sign of the height gives the row order: negative means the top row is stored first. The
  // cast keeps the two's complement bytes, so -4 is written as FC FF FF FF.
  Put32(b, static_cast<uint32_t>(topDown ? -h : h));
  Put16(b, 1);
  Put16(b, static_cast<uint16_t>(bits));
  // The compression field, 0 for plain pixels. It lands at byte 30, which the malformed input test
  // overwrites; a field added or dropped above would move it.
  Put32(b, 0);
  Put32(b, uint32_t(stride * h));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  for (int i = 0; i < colours; ++i) {
    // Entry liveIndex black, the others white, and for 8 bits a mid grey
    // lighter than half at index 2.
    const uint8_t v = i == liveIndex ? 0 : (i == 2 ? 140 : 255);
    // A palette entry is blue, green, red and a reserved zero byte. Equal colour values make it
    // grey, so their order does not matter here, unlike in the 24-bit pixels below.
    b += static_cast<char>(v), b += static_cast<char>(v), b += static_cast<char>(v), b += '\0';
  }
  for (int stored = 0; stored < h; ++stored) {
    // Bottom-up files store the last row first, so stored row 0 is then Fixture[3].
    const std::string& row = Fixture[size_t(topDown ? stored : h - 1 - stored)];
    std::string line(size_t(stride), '\0');
    for (int x = 0; x < w; ++x) {
      const bool live = row[size_t(x)] == 'O';
      if (bits == 1) {
        // With black at index 0 the meaning of the bits turns round, and the dead cells are the
        // ones set. The padding bits stay 0, which is then the live colour, so a reader that ran
        // past column 12 would find extra live cells.
        const bool set = live == (liveIndex == 1);
        // The leftmost pixel is the highest bit of its byte: x = 12 sets 0x08 in byte 1.
        if (set) line[size_t(x / 8)] = static_cast<char>(line[size_t(x / 8)] | (0x80 >> (x % 8)));
      } else if (bits == 8) {
        // Dead cells use the grey entry 2 and not white, so the reader has to judge how dark a
        // palette colour is. A liveIndex of 2 would make live and dead pixels alike.
        line[size_t(x)] = static_cast<char>(live ? liveIndex : 2);
      } else {
        // Dark red counts as dark; light yellow as light.
        line[size_t(3 * x)] = static_cast<char>(live ? 0 : 100);
        line[size_t(3 * x + 1)] = static_cast<char>(live ? 0 : 230);
        line[size_t(3 * x + 2)] = static_cast<char>(live ? 120 : 230);
      }
    }
    b += line;
  }
  return b;
}

// The comment line between the magic and the size is part of the test, as is the space left at the
// end of each row.
std::string FixturePbmPlain() {
  std::string s = "P1\n# the fixture\n13 4\n";
  for (const std::string& row : Fixture) {
    for (char c : row) s += c == 'O' ? "1 " : "0 ";
    s += "\n";
  }
  return s;
}

// Each row of 13 pixels fills two whole bytes, highest bit first. The top row has cells at columns
// 1 and 12, giving 40 08, and 40 0F once the three padding bits are set.
std::string FixturePbmRaw() {
  std::string s = "P4\n# the fixture\n13 4\n";
  for (const std::string& row : Fixture) {
    uint8_t bytes[2] = {0, 0};
    for (int x = 0; x < 13; ++x)
      if (row[size_t(x)] == 'O') bytes[x / 8] = static_cast<uint8_t>(bytes[x / 8] | (0x80 >> (x % 8)));
    s += static_cast<char>(bytes[0]);
    s += static_cast<char>(bytes[1] | 0x07);  // padding bits are don't-care
  }
  return s;
}

// The inputs also vary the spelling. In the second RLE case the count 12 is split over a line end
// as "1" and "2b" and must still be read as one number. Plaintext rows shorter than 13 are filled
// up with dead cells.
TEST(PatternImport, EveryFormatGivesTheSameCells) {
  const CellImage expected = FixtureImage();
  using Parser = std::function<bool(std::string_view, CellImage*, std::string*)>;
  const struct {
    const char* name;
    Parser parse;
    std::string input;
  } cases[] = {
      {"RLE", ParseRle, "#N fixture\n#C comment\nx = 13, y = 4, rule = B3/S23\nbo10bo$2bo$3o$12bo!"},
      {"RLE, CR LF, runs over lines, spaces", ParseRle,
       "x = 13, y = 4\r\nb o10b\r\no$2bo$\r\n3o$1\r\n2bo!\r\nanything after the end"},
      {"RLE without the last row end", ParseRle, "x=13,y=4\n.A10.A$2.A$3A$12.A"},
      {"plaintext", ParseCells, "!Name: fixture\n!\n.O..........O\n..O\nOOO\n............O\n\n"},
      {"plaintext with '*'", ParseCells, ".*..........*\r\n..*\r\n***\r\n............*"},
      {"BMP 1 bit bottom-up", ParseBmp, FixtureBmp(1, false)},
      {"BMP 1 bit top-down", ParseBmp, FixtureBmp(1, true)},
      {"BMP 1 bit, black first in the palette", ParseBmp, FixtureBmp(1, false, 0)},
      {"BMP 8 bit bottom-up", ParseBmp, FixtureBmp(8, false, 5)},
      {"BMP 24 bit top-down", ParseBmp, FixtureBmp(24, true)},
      {"PBM P1", ParsePbm, FixturePbmPlain()},
      {"PBM P4", ParsePbm, FixturePbmRaw()},
  };
  for (const auto& c : cases) {
    // A fresh image for each case, so that cells left by an earlier parser cannot make a later one
    // pass.
    CellImage image;
    std::string error;
    ASSERT_TRUE(c.parse(c.input, &image, &error)) << c.name << ": " << error;
    EXPECT_TRUE(SameCells(image, expected)) << c.name << " gave " << image.width << " x " << image.height;
  }
}

// The rule comes from the header field or from a "#r" line and is kept as written: "23/36" is not
// turned into B/S form. The image is used twice, so the second parse must also replace the first
// rule.
TEST(PatternImport, TheRuleOfAnRleFileIsReported) {
  CellImage image;
  std::string error;
  ASSERT_TRUE(ParseRle("x = 3, y = 1, rule = B36/S23\n3o!", &image, &error)) << error;
  EXPECT_EQ(image.rule, "B36/S23");
  ASSERT_TRUE(ParseRle("#r 23/36\nx = 3, y = 1\n3o!", &image, &error)) << error;
  EXPECT_EQ(image.rule, "23/36");
}

TEST(PatternImport, MalformedInputIsAnErrorWithItsPlace) {
  using Parser = std::function<bool(std::string_view, CellImage*, std::string*)>;
  // The file shrinks from 78 to 75 bytes while its header still claims 78; the error must give the
  // real end, byte 75.
  std::string truncatedBmp = FixtureBmp(1, false);
  truncatedBmp.resize(truncatedBmp.size() - 3);
  std::string compressedBmp = FixtureBmp(8, false);
  // The low byte of the compression field, see FixtureBmp.
  compressedBmp[30] = 1;
  std::string truncatedPbm = FixturePbmRaw();
  truncatedPbm.pop_back();
  const struct {
    Parser parse;
    std::string input;
    // A part of the message that must appear somewhere in the error. Lines and columns count from
    // 1 but bytes from 0: in "P1\n2 1\n1 2\n" the bad pixel is byte 9. An unknown letter is
    // reported at its own column, a zero count at the column of the count.
    std::string message;
  } cases[] = {
      {ParseRle, "bo$2bo$3o!", "line 1: expected the RLE header"},
      {ParseRle, "#C only comments\n", "no RLE header"},
      {ParseRle, "x = 3, y = 3\nbo$2bo$3k!", "line 2, column 9: 'k' is not part of RLE"},
      {ParseRle, "x = 2, y = 1\nAB!", "line 2, column 2: 'B' is a cell state above 1"},
      {ParseRle, "x = 3, y = 1\n0o!", "line 2, column 1: a run count of 0"},
      {ParseRle, "x = 3, y = 1\n3o\n3", "line 3, column 1: a run count with no cell"},
      {ParseRle, "x = 700, y = 1\no!", "line 1: the pattern is 700 x 1 cells"},
      {ParseRle, "x = 1, y = 1\n600b41o!", "reaches column 641"},
      {ParseRle, "x = 1, y = 1\n480$o!", "reaches row 481"},
      {ParseRle, "x = 1, z = 1\no!", "line 1, column 8: unknown header field 'z'"},
      {ParseRle, "x = one, y = 1\no!", "line 1, column 5: 'x =' needs a whole number"},
      {ParseCells, "!Name: bad\n.O.\n.X.\n", "line 3, column 2: 'X' is not a plaintext cell"},
      {ParseCells, std::string(641, '.'), "line 1, column 641: the row is wider"},
      {ParseBmp, "BM", "not a BMP file"},
      {ParseBmp, truncatedBmp, "the file ends at byte " + std::to_string(truncatedBmp.size())},
      {ParseBmp, compressedBmp, "byte 30: compression 1"},
      {ParseBmp, FixtureBmp(1, false).replace(18, 4, std::string("\x81\x02\0\0", 4)), "641 x 4 cells"},
      {ParsePbm, truncatedPbm, "the file ends at byte " + std::to_string(truncatedPbm.size())},
      {ParsePbm, "P1\n2 1\n1 2\n", "byte 9: '2' is not a pixel"},
      {ParsePbm, "P1\n2 2\n1 0 1\n", "after 3 of 4 pixels"},
      {ParsePbm, "P2\n2 2\n255\n", "only bitmaps"},
      {ParsePbm, "P4\n2 x\n", "byte 5: 'x' where the height should be"},
  };
  for (const auto& c : cases) {
    CellImage image;
    std::string error;
    EXPECT_FALSE(c.parse(c.input, &image, &error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << "wanted \"" << c.message << "\", got \"" << error << "\"";
  }
}

// A plane holds 80 bytes per row, leftmost cell in the highest bit. Row 20, column 11 is bit 4 of
// byte 1601. Nothing checks the range, so callers keep to rows 0 to 479 and columns 0 to 639.
bool LiveAt(const Plane& plane, int row, int column) {
  return (plane[size_t(row) * 80 + size_t(column) / 8] >> (7 - column % 8)) & 1;
}

// Cells come out by row and then by column. Expected lists are compared as whole vectors, so they
// must be written in that order.
std::vector<std::pair<int, int>> LiveCells(const Plane& plane) {
  std::vector<std::pair<int, int>> cells;
  for (int r = 0; r < 480; ++r)
    for (int c = 0; c < 640; ++c)
      if (LiveAt(plane, r, c)) cells.emplace_back(r, c);
  return cells;
}

CellImage Glider() {
  CellImage image;
  std::string error;
  // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
  // void.
  EXPECT_TRUE(ParseRle("x = 3, y = 3\nbo$2bo$3o!", &image, &error)) << error;
  return image;
}

TEST(PatternImport, PlacementPutsTheTopLeftCellWhereAsked) {
  using Cells = std::vector<std::pair<int, int>>;
  const struct {
    // In order: whether to centre, the column, the row, and whether halo rows 0 and 479 may be
    // used. The cells below are (row, column), the other way round.
    Placement placement;
    Cells cells;  // (screen row, column)
  } cases[] = {
      {{false, 10, 20, false}, {{20, 11}, {21, 12}, {22, 10}, {22, 11}, {22, 12}}},
      // Centred: (640 - 3) / 2 = 318, 1 + (478 - 3) / 2 = 238.
      {{true, 0, 0, false}, {{238, 319}, {239, 320}, {240, 318}, {240, 319}, {240, 320}}},
      // The last place that fits: the right edge of row 478.
      {{false, 637, 476, false}, {{476, 638}, {477, 639}, {478, 637}, {478, 638}, {478, 639}}},
      {{false, 0, 0, true}, {{0, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}},
  };
  for (const auto& c : cases) {
    Plane plane;
    std::string error;
    ASSERT_TRUE(PlaceImage(Glider(), c.placement, &plane, &error)) << error;
    EXPECT_EQ(LiveCells(plane), c.cells) << "at " << c.placement.x << "," << c.placement.y;
  }
}

// The cases sit one step past each limit. A glider at column 638 needs columns 638 to 640, but the
// last is 639. At row 477 it needs row 479, which is refused with the halo closed and accepted
// with it open.
TEST(PatternImport, APatternThatDoesNotFitIsRefused) {
  CellImage tall;
  tall.width = 640;
  tall.height = 479;
  tall.cells.assign(640 * 479, 1);
  const struct {
    CellImage image;
    Placement placement;
    const char* message;  // empty: fits
  } cases[] = {
      {Glider(), {false, 638, 1, false}, "would reach column 640"},
      {Glider(), {false, 0, 477, false}, "and row 479"},
      {Glider(), {false, 0, 0, false}, "--at row 0 lies outside rows 1 to 478"},
      {Glider(), {false, 640, 5, false}, "--at column 640 lies outside"},
      {Glider(), {false, 0, 477, true}, ""},
      {tall, {true, 0, 0, false}, "640 x 479 cells and does not fit the 640 x 478 world"},
      {tall, {true, 0, 0, true}, ""},
  };
  for (const auto& c : cases) {
    Plane plane;
    std::string error;
    const bool placed = PlaceImage(c.image, c.placement, &plane, &error);
    if (*c.message == '\0') {
      EXPECT_TRUE(placed) << error;
    } else {
      EXPECT_FALSE(placed);
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
  // A centred 640 x 479 with the halo open leaves only row 479 empty.
  Plane plane;
  std::string error;
  ASSERT_TRUE(PlaceImage(tall, {true, 0, 0, true}, &plane, &error));
  // The spare row is split as (480 - 479) / 2, which rounds down to 0, so the image covers rows 0
  // to 478.
  EXPECT_TRUE(LiveAt(plane, 0, 0));
  EXPECT_FALSE(LiveAt(plane, 479, 0));
}

TEST(PatternImport, RandomSoupsAreReproducibleAndKeepOffTheHaloRows) {
  const Plane a = RandomPlane(0.3, 42, false);
  EXPECT_EQ(a, RandomPlane(0.3, 42, false));
  EXPECT_NE(a, RandomPlane(0.3, 43, false));
  long live = 0;
  for (int r = 0; r < 480; ++r)
    for (int c = 0; c < 640; ++c)
      if (LiveAt(a, r, c)) {
        ++live;
        ASSERT_TRUE(r >= 1 && r <= 478) << "row " << r;
      }
  // Over 305920 cells the standard deviation of the share is about 0.0008, so 0.005 leaves about
  // six of them.
  EXPECT_NEAR(double(live) / (640 * 478), 0.3, 0.005);

  // A seed names its soup for good, in every build: the start of row 1 and
  // the count of random:0.35:1, as the kit has always made it.
  const Plane pinned = RandomPlane(0.35, 1, false);
  // Row 0 fills bytes 0 to 79, so these eight bytes are the first 64 cells of row 1. A change in
  // how the random numbers are drawn or assigned to cells fails here even when the density stays
  // right.
  EXPECT_EQ(std::vector<uint8_t>(pinned.begin() + 80, pinned.begin() + 88),
            (std::vector<uint8_t>{0x00, 0x81, 0x0D, 0xC8, 0x20, 0x23, 0x39, 0x44}));
  EXPECT_EQ(LiveCells(pinned).size(), 106745u);

  const Plane full = RandomPlane(1.0, 1, false);
  EXPECT_EQ(LiveCells(full).size(), size_t(640 * 478));
  EXPECT_EQ(LiveCells(RandomPlane(1.0, 1, true)).size(), size_t(640 * 480));
  EXPECT_TRUE(LiveCells(RandomPlane(0.0, 1, true)).empty());

  RandomSoup soup;
  std::string error;
  ASSERT_TRUE(ParseRandomSoup("random:0.25:99", &soup, &error)) << error;
  // Exact comparison of the doubles works because 0.25 has an exact binary form.
  EXPECT_EQ(soup.density, 0.25);
  EXPECT_TRUE(soup.hasSeed);
  EXPECT_EQ(soup.seed, 99u);
  // Each text breaks one rule: a density that is missing, above 1, negative or no number, a seed
  // that is empty or negative, and a field too many.
  for (const char* bad : {"random:", "random:1.5", "random:-0.1", "random:x", "random:0.5:", "random:0.5:-3",
                          "random:0.5:1:2"}) {
    EXPECT_FALSE(ParseRandomSoup(bad, &soup, &error)) << bad;
  }
}

TEST(PatternImport, ThePatternFileLoadsIntoTheProgramAsPlaced) {
  Plane plane;
  std::string error;
  ASSERT_TRUE(PlaceImage(Glider(), {false, 10, 20, false}, &plane, &error));
  const std::string bytes = EncodePatternFile(plane);
  ASSERT_EQ(bytes.size(), size_t(tablife::PatternFileBytes));
  EXPECT_EQ(bytes.substr(0, 61), std::string(61, '\0'));

  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kit-pattern-" + std::to_string(::getpid()) + ".bmp");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before LoadPattern opens it.
  std::ofstream(path, std::ios::binary) << bytes;
  GridStorage grid;
  // LoadPattern gets only a bare pointer, so the buffer must have its full size beforehand.
  std::vector<uint8_t> shown(PlaneBytes);
  const auto stop = test::StopOf([&] { LoadPattern(grid.Row0(), shown.data(), path.c_str()); });
  // Removed before the assertions, so that a failed load does not leave the file behind.
  std::filesystem::remove(path);
  ASSERT_FALSE(stop.has_value());
  EXPECT_EQ(std::vector<uint8_t>(grid.Row0(), grid.Row0() + PlaneBytes), plane);
  EXPECT_EQ(shown, plane);
}

TEST(PatternImport, FilesAreToldApartByMagicNameAndContent) {
  // The process id keeps test runs going on at the same time out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kit-import-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const struct {
    const char* name;
    std::string content;
    const char* format;  // nullptr: refused
  } cases[] = {
      {"a.bmp", FixtureBmp(1, false), "BMP"},
      {"a.rle", FixtureBmp(1, true), "BMP"},  // the magic wins over the name
      {"b.pbm", FixturePbmRaw(), "PBM"},
      {"c.rle", "x = 3, y = 1\n3o!", "RLE"},
      {"c.txt", "#C no extension\nx = 3, y = 1\n3o!", "RLE"},
      {"d.cells", "O.O\n", "plaintext"},
      {"d.txt", "!Name: x\nO.O\n", "plaintext"},
      {"e.lif", "#Life 1.06\n0 0\n", "Life 1.06"},
      {"e2.lif", "#Life 1.05\n*\n", "Life 1.05"},
      {"e3.lif", "#Life 1.02\n*\n", nullptr},
      {"e4.LIFE", "#Life 1.06\n0 0\n", "Life 1.06"},
      {"e5.lif", "x = 1, y = 1\no!\n", "RLE"},  // an ending two formats share leaves it to the content
      {"g.mc", "[M2] (golly 3.3)\n*$\n", "macrocell"},
      {"f.dat", "hello\n", nullptr},
  };
  for (const auto& c : cases) {
    const std::filesystem::path path = dir / c.name;
    std::ofstream(path, std::ios::binary) << c.content;
    CellImage image;
    std::string error;
    const bool ok = ImportPatternFile(path.string(), &image, &error);
    // On success the image must name the format that was recognised; on refusal the error must
    // name the file.
    if (c.format) {
      EXPECT_TRUE(ok) << c.name << ": " << error;
      EXPECT_EQ(image.format, c.format) << c.name;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    }
  }
  CellImage image;
  std::string error;
  EXPECT_FALSE(ImportPatternFile((dir / "missing.rle").string(), &image, &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  // The checks above are all EXPECTs, so a failure does not return early and the directory is
  // still removed.
  std::filesystem::remove_all(dir);

  // What the name says of a file that cannot be read: meant as a pattern, or not.
  for (const char* meant : {"a.rle", "a.CELLS", "a.lif", "a.life", "a.mc", "a.rle.gz", "a.gz"})
    EXPECT_TRUE(NamesAPatternFormat(meant)) << meant;
  // BMP and PBM files are imported above, yet their endings do not count here. ".rle" has nothing
  // before the ending, and "rle" has no dot.
  for (const char* other : {"1.bmp", "a.png", "a.pbm", "a.txt", ".rle", "rle"})
    EXPECT_FALSE(NamesAPatternFormat(other)) << other;
}

// A file name in a message is shown as ShownValue shows it: a control byte or
// a byte that is not UTF-8 cannot reach the terminal.
TEST(PatternImport, FileNamesInMessagesAreEscaped) {
  const testing::TempDir dir;
  const std::string bad = dir.File("\x1b[2Jred\xff.rle");
  // Built through the same directory, so the two paths differ only in the escaped bytes of the
  // name.
  const std::string shown = dir.File("\\x1B[2Jred\\xFF.rle");
  CellImage image;
  Plane plane;
  std::string error;
  EXPECT_FALSE(ImportPatternFile(bad, &image, &error));
  // rfind with position 0 can match only at the start, so this checks how the message begins.
  EXPECT_EQ(error.rfind("cannot open " + shown + ": ", 0), 0u) << error;
  EXPECT_FALSE(ReadPatternFile(bad, &plane, &error));
  EXPECT_EQ(error.rfind("cannot open " + shown + ": ", 0), 0u) << error;

  dir.Write("\x1b[2Jred\xff.rle", "x = 1, y = 1\nq!\n");
  EXPECT_FALSE(ImportPatternFile(bad, &image, &error));
  EXPECT_EQ(error.rfind(shown + ": line 2", 0), 0u) << error;
  EXPECT_FALSE(ReadPatternFile(bad, &plane, &error));
  EXPECT_EQ(error.rfind(shown + " holds 16 bytes", 0), 0u) << error;
  // The literal is split because "d" is a hex digit and would otherwise be taken into the \x07
  // escape.
  const std::string directory = dir.File("\x07" "dir.rle");
  std::filesystem::create_directory(directory);
  EXPECT_FALSE(ImportPatternFile(directory, &image, &error));
  // A directory can be opened for reading on Linux and fails only at the first read, hence "cannot
  // read" and not "cannot open".
  EXPECT_EQ(error, "cannot read " + dir.File("\\x07dir.rle") + ": Is a directory");
}

}  // namespace
}  // namespace tablife
