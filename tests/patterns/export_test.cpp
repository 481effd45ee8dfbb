// Exports: the PNG decodes (with libpng) to the plane's cells in white, and
// PBM and RLE come back through the importers as the same world.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "patterns/export.h"
#include "patterns/pbm.h"
#include "patterns/rle.h"
#include "patterns/pattern_import.h"
#include "patterns/placement.h"
#include "patterns/random_soup.h"

namespace tablife {
namespace {

// A soup on the world rows plus cells in the four corners of the world and
// on both halo rows.
Plane Fixture() {
  Plane plane = RandomPlane(0.4, 7, false);
  const int cells[][2] = {{1, 0}, {1, 639}, {478, 0}, {478, 639}, {0, 5}, {479, 77}};
  // A row is 80 bytes with its leftmost cell in the top bit, so column 639 is the 0x01 bit of byte
  // 79, and {479, 77} is 0x04 in byte 479 * 80 + 9 = 38329. OR keeps the soup's other seven cells
  // in that byte.
  for (const auto& rc : cells) plane[size_t(rc[0]) * 80 + size_t(rc[1]) / 8] |= static_cast<uint8_t>(0x80 >> (rc[1] % 8));
  return plane;
}

struct Decoded {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  std::vector<std::vector<uint8_t>> rows;
};

// Checks here are EXPECT because gtest's ASSERT macros need a void function; a failed decode is
// recorded and the caller still gets a Decoded.
Decoded DecodePng(const std::string& png) {
  Decoded d;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
  d.width = image.width;
  d.height = image.height;
  d.colourType = int(image.format);
  // PNG_IMAGE_SIZE depends on the format, so grey must be chosen before the buffer is sized: one
  // byte a pixel, 640 * 478 = 305920 for the world rows. The file's own format has to be saved
  // before this overwrites it.
  image.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
  for (png_uint_32 y = 0; y < d.height; ++y)
    d.rows.emplace_back(pixels.begin() + long(y * d.width), pixels.begin() + long((y + 1) * d.width));
  return d;
}

bool LiveAt(const Plane& plane, int row, int column) {
  return (plane[size_t(row) * 80 + size_t(column) / 8] >> (7 - column % 8)) & 1;
}

TEST(Export, PngShowsLiveCellsWhiteRowForRow) {
  const Plane plane = Fixture();
  for (const bool allRows : {false, true}) {
    SCOPED_TRACE(allRows ? "all rows" : "world rows");
    ExportRows rows{allRows};
    std::string png, error;
    ASSERT_TRUE(EncodePng(plane, rows, &png, &error)) << error;
    const Decoded d = DecodePng(png);
    ASSERT_EQ(d.width, 640u);
    ASSERT_EQ(d.height, allRows ? 480u : 478u);
    // Stops at five bad pixels, since a picture shifted by one row would otherwise report many
    // thousands.
    int wrong = 0;
    for (png_uint_32 y = 0; y < d.height && wrong < 5; ++y) {
      for (int x = 0; x < 640 && wrong < 5; ++x) {
        // Picture row 0 is plane row First(), so one comparison serves both heights.
        const uint8_t want = LiveAt(plane, rows.First() + int(y), x) ? 255 : 0;
        if (d.rows[y][size_t(x)] != want) {
          ++wrong;
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(d.rows[y][size_t(x)]);
        }
      }
    }
  }
}

TEST(Export, PbmAndRleComeBackAsTheSameWorld) {
  const Plane plane = Fixture();
  Plane world = plane;  // what the world rows alone give back
  // Rows 0 and 479 are not exported here, so the fixture's cells at {0, 5} and {479, 77} must be
  // gone from what comes back.
  std::fill(world.begin(), world.begin() + 80, 0);
  std::fill(world.end() - 80, world.end(), 0);

  const std::string pbm = EncodePbm(plane, ExportRows{});
  EXPECT_EQ(pbm.substr(0, 11), "P4\n640 478\n");
  const std::string rle = EncodeRle(plane, ExportRows{}, RleNotes{"B3/S23:T640,478+1", {"a comment"}});
  EXPECT_EQ(rle.substr(0, 77), "#CXRLE Pos=-320,-239\n#C a comment\nx = 640, y = 478, rule = B3/S23:T640,478+1\n");
  size_t start = 0;
  // The length leaves out the newline, so a line may hold 70 characters besides it.
  for (size_t end; (end = rle.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 70u) << "a long RLE line";

  const struct {
    const char* name;
    bool (*parse)(std::string_view, CellImage*, std::string*);
    std::string data;
  } cases[] = {{"PBM", ParsePbm, pbm}, {"RLE", ParseRle, rle}};
  for (const auto& c : cases) {
    CellImage image;
    std::string error;
    ASSERT_TRUE(c.parse(c.data, &image, &error)) << c.name << ": " << error;
    EXPECT_EQ(image.width, 640) << c.name;
    EXPECT_EQ(image.height, 478) << c.name;
    Plane back;
    // A picture of 640 x 478 fills the world rows exactly, so centring it moves nothing.
    ASSERT_TRUE(PlaceImage(image, Placement{}, &back, &error)) << error;
    EXPECT_TRUE(back == world) << c.name << " did not come back cell for cell";
  }

  // All rows: the halo rows go out too.
  CellImage image;
  std::string error;
  ASSERT_TRUE(ParseRle(EncodeRle(plane, ExportRows{true}, RleNotes{}), &image, &error)) << error;
  Plane back;
  // Placed at 0, 0 rather than centred, the 480 rows land on plane rows 0 to 479, which is why the
  // result is compared with the whole plane and not with world.
  ASSERT_TRUE(PlaceImage(image, Placement{false, 0, 0, true}, &back, &error)) << error;
  EXPECT_TRUE(back == plane);
}

TEST(Export, AnEmptyWorldIsAnEmptyRle) {
  // With no live cells the body is the end mark alone, and with empty notes the header has no
  // rule.
  EXPECT_EQ(EncodeRle(EmptyPlane(), ExportRows{}, RleNotes{}), "#CXRLE Pos=-320,-239\nx = 640, y = 478\n!\n");
}

}  // namespace
}  // namespace tablife
