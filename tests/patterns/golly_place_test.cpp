// Files that give their cells' coordinates keep the place Golly gives them
// on this world's grid; the rest, and what reaches outside that grid, are
// centred.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "core/world.h"
#include "patterns/life105.h"
#include "patterns/life106.h"
#include "patterns/macrocell.h"
#include "patterns/mcell.h"
#include "patterns/placement.h"
#include "patterns/rle.h"

namespace tablife {
namespace {

using Parser = bool (*)(std::string_view, CellImage*, std::string*);

// The column and screen row of the top-left corner of the live cells' box.
std::pair<int, int> LiveCorner(const Plane& plane) {
  int left = WorldColumns, top = GridRows;
  for (int row = 0; row < GridRows; ++row)
    for (int column = 0; column < WorldColumns; ++column)
      if ((plane[size_t(row) * RowBytes + column / 8] >> (7 - column % 8)) & 1) {
        left = std::min(left, column);
        top = std::min(top, row);
      }
  return {left, top};
}

TEST(GollyPlace, FilesThatPlaceTheirCellsGoWhereGollyPutsThem) {
  // A glider's box at Golly's (10, -5) is column 330 of world row 235.
  const struct {
    const char* name;
    Parser parse;
    std::string input;
    GollyPoint corner;  // of the live cells' box
  } cases[] = {
      {"RLE Pos", ParseRle, "#CXRLE Pos=10,-5 Gen=7\nx = 3, y = 3\nbo$2bo$3o!\n", {10, -5}},
      // The header's box is the picture, dead border and all.
      {"RLE Pos, dead border", ParseRle, "#C a comment\n#CXRLE Pos=9,-6\nx = 4, y = 4\n$2bo$3bo$b3o!\n", {10, -5}},
      {"RLE far corner", ParseRle, "#CXRLE Pos=-320,-239\nx = 1, y = 1\no!\n", {-320, -239}},
      {"Life 1.06", ParseLife106, "#Life 1.06\n11 -5\n12 -4\n10 -3\n11 -3\n12 -3\n", {10, -5}},
      {"Life 1.05", ParseLife105, "#Life 1.05\n#P 10 -5\n.*\n..*\n***\n", {10, -5}},
      {"Life 1.05, bare #P", ParseLife105, "#Life 1.05\n#P\n.*\n..*\n***\n", {0, 0}},
      // A bare #P goes on below the block before it, as Golly reads it.
      {"Life 1.05, bare #P after a block", ParseLife105, "#Life 1.05\n#P 10 -5\n.*\n#P\n..*\n***\n", {10, -5}},
      {"Life 1.05, no #P", ParseLife105, "#Life 1.05\n.*\n", {1, 0}},
      // Golly's trees hold y upward: a level-3 root's rows run from -3 to 4,
      // its columns from -4 to 3.
      {"macrocell leaf", ParseMacrocell, "[M2]\n*$\n", {-4, -3}},
      {"macrocell level 4", ParseMacrocell, "[M2]\n$$$$$$$.*$\n..*$***$\n4 0 1 0 2\n", {0, 0}},
      {"MCell", ParseMcell, "#MCell 4.20\n#GAME Life\n#L .A$..A$3A$\n", {0, 0}},
  };
  for (const auto& c : cases) {
    CellImage image;
    std::string error, note;
    ASSERT_TRUE(c.parse(c.input, &image, &error)) << c.name << ": " << error;
    Plane plane;
    ASSERT_TRUE(PlaceImage(image, Placement{}, &plane, &error, &note)) << c.name << ": " << error;
    EXPECT_EQ(note, "") << c.name;
    int column = 0, row = 0;
    ASSERT_TRUE(CellOfGolly(c.corner, &column, &row)) << c.name;
    EXPECT_EQ(LiveCorner(plane), std::make_pair(column, row)) << c.name;
  }
}

TEST(GollyPlace, GlidersAtPosMinus320Minus239AndAt0And1AreOne) {
  CellImage image;
  std::string error;
  ASSERT_TRUE(ParseRle("#CXRLE Pos=-320,-239\nx = 3, y = 3\nbo$2bo$3o!\n", &image, &error)) << error;
  Plane byFile, byAt;
  ASSERT_TRUE(PlaceImage(image, Placement{}, &byFile, &error)) << error;
  Placement at;
  at.centred = false, at.x = 0, at.y = FirstWorldRow;
  ASSERT_TRUE(PlaceImage(image, at, &byAt, &error)) << error;
  EXPECT_EQ(byFile, byAt);
  // A placement asked for wins over the file's.
  at.x = 100;
  ASSERT_TRUE(PlaceImage(image, at, &byAt, &error)) << error;
  EXPECT_EQ(LiveCorner(byAt), std::make_pair(100, FirstWorldRow));
}

TEST(GollyPlace, OutsideGollysGridIsCentredWithANote) {
  const struct {
    const char* name;
    Parser parse;
    std::string input;
  } cases[] = {
      {"RLE past the right edge", ParseRle, "#CXRLE Pos=318,0\nx = 3, y = 1\n3o!\n"},
      {"RLE past the top", ParseRle, "#CXRLE Pos=0,-240\nx = 1, y = 1\no!\n"},
      {"Life 1.06 past the bottom", ParseLife106, "#Life 1.06\n0 238\n0 239\n"},
      {"Life 1.05 far out", ParseLife105, "#Life 1.05\n#P 1000000 0\n**\n"},
  };
  for (const auto& c : cases) {
    CellImage image;
    std::string error, note;
    ASSERT_TRUE(c.parse(c.input, &image, &error)) << c.name << ": " << error;
    CellImage unplaced = image;
    unplaced.gollyTopLeft.reset();
    Plane plane, centred;
    ASSERT_TRUE(PlaceImage(image, Placement{}, &plane, &error, &note)) << c.name << ": " << error;
    ASSERT_TRUE(PlaceImage(unplaced, Placement{}, &centred, &error)) << c.name << ": " << error;
    EXPECT_EQ(plane, centred) << c.name;
    EXPECT_NE(note.find("outside Golly's grid of this world (-320,-239 to 319,238): centred instead"),
              std::string::npos)
        << c.name << ": " << note;
  }
  // Without a place, centred with nothing to say.
  CellImage image;
  std::string error, note = "stale";
  ASSERT_TRUE(ParseRle("x = 3, y = 1\n3o!\n", &image, &error)) << error;
  EXPECT_FALSE(image.gollyTopLeft);
  Plane plane;
  ASSERT_TRUE(PlaceImage(image, Placement{}, &plane, &error, &note)) << error;
  EXPECT_EQ(note, "");
  EXPECT_EQ(LiveCorner(plane), std::make_pair((WorldColumns - 3) / 2, FirstWorldRow + (WorldRows - 1) / 2));
}

TEST(GollyPlace, AMalformedPosIsAnError) {
  for (const char* pos : {"Pos=1", "Pos=1,", "Pos=a,1", "Pos=1,2x", "Pos=,3"}) {
    CellImage image;
    std::string error;
    EXPECT_FALSE(ParseRle(std::string("#CXRLE ") + pos + "\nx = 1, y = 1\no!\n", &image, &error)) << pos;
    EXPECT_NE(error.find("line 1, column 8: 'Pos=' wants the top-left cell's place: X,Y"), std::string::npos)
        << pos << ": " << error;
  }
}

}  // namespace
}  // namespace tablife
