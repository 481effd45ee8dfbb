// Every writer's file read back by the kit's own reader gives the cells it
// was written from, whole, cut to a box and at every look of a PNG; and the
// box --crop finds or is given.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "patterns/random_soup.h"
#include "read_back.h"

namespace tablife {
namespace {

using testing::Difference;
using testing::ReadBack;

TEST(RoundTrip, EveryWriterReadsBackAsTheCellsItWrote) {
  const Plane soup = RandomPlane(0.3, 23, true);
  const struct {
    const char* what;
    ExportRows rows;
    PngLook look;
  } cases[] = {
      {"world rows", ExportRows{}, {}},
      {"all rows", ExportRows{true}, {3, false}},
      {"a box off the byte edges", ExportRows{false, CellBox{13, 400, 101, 78}}, {4, true}},
      {"a box of the halo rows", ExportRows{true, CellBox{630, 0, 10, 2}}, {16, true}},
      {"one cell", ExportRows{false, CellBox{639, 478, 1, 1}}, {2, false}},
  };
  for (const auto& c : cases) {
    const WorldNotes notes{"soup", {}, c.look};
    for (const WorldWriter& writer : WorldWriters()) {
      if (writer.ending.empty()) continue;
      std::string file, error;
      ASSERT_TRUE(writer.encode(soup, c.rows, notes, &file, &error)) << writer.name << ": " << error;
      CellImage image;
      ASSERT_TRUE(ReadBack(writer, file, &image, &error)) << c.what << ", " << writer.name << ": " << error;
      EXPECT_EQ(Difference(writer, image, soup, c.rows), "") << c.what;
    }
  }
}

TEST(RoundTrip, APngThatDoesNotSaySoIsReadAsAnyPng) {
  const Plane soup = RandomPlane(0.5, 3, false);
  std::string png, error;
  ASSERT_TRUE(EncodePng(soup, ExportRows{}, &png, &error));
  const std::string text = std::string(KitPngKeyword) + '\0' + KitPngText({1, false, true});
  ASSERT_NE(png.find(text), std::string::npos);
  // The same picture under another keyword (its CRC no longer holds either)
  // is read as any PNG: dark is live, so every cell comes back swapped.
  std::string other = png;
  other.replace(other.find(text), 7, "tabLIFE");
  CellImage image;
  ASSERT_TRUE(ParsePng(other, &image, &error)) << error;
  ASSERT_EQ(image.width, WorldColumns);
  ASSERT_EQ(image.height, WorldRows);
  int swapped = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) swapped += image.At(x, y) != testing::LiveAt(soup, x, y + FirstWorldRow);
  EXPECT_EQ(swapped, WorldCells);
  // A picture that says it is the kit's but is no whole number of its cells
  // is refused for it.
  std::string wrong;
  ASSERT_TRUE(EncodePng(soup, ExportRows{false, CellBox{0, 1, 7, 7}}, &wrong, &error, {3, false}));
  const std::string says = std::string(KitPngKeyword) + '\0' + KitPngText({3, false, true});
  const size_t at = wrong.find(says);
  ASSERT_NE(at, std::string::npos);
  // scale=4 in the text, its CRC made again.
  wrong[at + says.size() - 9] = '4';
  const uint32_t length = uint32_t(says.size());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(wrong.data() + at - 4), uInt(length + 4));
  for (int k = 0; k < 4; ++k) wrong[at + length + size_t(k)] = char((crc >> (24 - 8 * k)) & 0xFF);
  EXPECT_FALSE(ParsePng(wrong, &image, &error));
  EXPECT_NE(error.find("no whole number of cells"), std::string::npos) << error;
}

TEST(CropBox, TheLiveCellsWithTheirMargin) {
  Plane plane = EmptyPlane();
  const auto set = [&](int c, int r) { plane[size_t(r) * RowBytes + size_t(c) / 8] |= uint8_t(0x80 >> (c % 8)); };
  // A glider by the top left corner.
  for (const auto& [c, r] : {std::pair{1, 1}, {2, 2}, {0, 3}, {1, 3}, {2, 3}}) set(c, r);
  std::string note;
  EXPECT_EQ(LiveCropBox(plane, ExportRows{}, 0, &note), (CellBox{0, 1, 3, 3}));
  EXPECT_EQ(note, "");
  // The margin stops at the world's edges.
  EXPECT_EQ(LiveCropBox(plane, ExportRows{}, 2, &note), (CellBox{0, 1, 5, 5}));
  // A halo cell counts only when the halo rows go out.
  set(639, 479);
  EXPECT_EQ(LiveCropBox(plane, ExportRows{}, 0, &note), (CellBox{0, 1, 3, 3}));
  EXPECT_EQ(LiveCropBox(plane, ExportRows{true}, 0, &note), (CellBox{0, 1, 640, 479}));
  EXPECT_EQ(LiveCropBox(EmptyPlane(), ExportRows{}, 3, &note), (CellBox{0, 1, 1, 1}));
  EXPECT_NE(note.find("no cell"), std::string::npos) << note;
}

TEST(CropBox, AGivenBoxLiesInTheRowsThatGoOut) {
  const struct {
    const char* text;
    bool allRows;
    bool ok;
    CellBox box;
  } cases[] = {
      {"0,1,640,478", false, true, {0, 1, 640, 478}},
      {"10,20,3,3", false, true, {10, 20, 3, 3}},
      {"0,0,640,480", true, true, {0, 0, 640, 480}},
      {"0,0,3,3", false, false, {}},      // a halo row without --all-rows
      {"0,477,3,3", false, false, {}},    // past world row 478
      {"638,1,3,3", false, false, {}},    // past column 639
      {"1,1,0,3", false, false, {}},      // no cells
      {"1,1,3", false, false, {}},
      {"1,1,3,3,", false, false, {}},
      {"-1,1,3,3", false, false, {}},
      {" 1,1,3,3", false, false, {}},
      {"99999999999,1,1,1", false, false, {}},
  };
  for (const auto& c : cases) {
    CellBox box;
    std::string error;
    EXPECT_EQ(ParseCropBox(c.text, c.allRows, &box, &error), c.ok) << c.text << ": " << error;
    if (c.ok) {
      EXPECT_EQ(box, c.box) << c.text;
    } else {
      EXPECT_NE(error.find("--crop"), std::string::npos) << c.text;
    }
  }
}

}  // namespace
}  // namespace tablife
