// Hashed soups: SHA-256 itself, and the 16 x 16 soups apgsearch makes from
// it, read here from apgsearch's own layout (the digest as four 8 x 8 tiles,
// a tile's bit x + 8 y the cell (x, y)) applied to fixed names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/world.h"
#include "patterns/placement.h"
#include "patterns/random_soup.h"

namespace tablife {
namespace {

// Checks the chain from a name to cells in the world: the hash against published digests, the
// soup's cells against drawn rows, then name parsing and placement. The placement test takes its
// expected cells from HashedSoupCells, so it relies on the layout test for their correctness and
// itself proves only where they land.
TEST(Sha256, StandardVectors) {
  EXPECT_EQ(HexOf(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(HexOf(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes leave no room for the padding byte and the 8-byte length in one 64-byte block,
  // so a second block is hashed.
  EXPECT_EQ(HexOf(Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(HexOf(Sha256(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(HashedSoup, CellsAsApgsearchLaysThemOut) {
  const struct {
    const char* name;
    std::vector<std::string> rows;
  } cases[] = {
      {"tablife0",
       {"......O....OO.OO", "OOOO.OOO.OO.OO.O", "...OO.....O...OO", ".O.O.O...OOOO.O.", "OO.OOO..O..O..O.",
        ".OO.O.OO..O..O.O", "OOO.....OOOO..O.", ".O.O.OO..OOOOO.O", "...O..O...OOO...", "......OOOOOO...O",
        "..OO...O..O..OO.", "O...O.O....OOO..", "...OO.O.O..O..OO", ".O.O..O..O..O...", "..O..O.OO...OOO.",
        ".O...O......O.O."}},
      {"k_q4XHCYmXFqJ29",
       {"......O...OO.O.O", "...O.OOOOOOO....", "O.O.OO.O.....O..", ".O.OO.OO....OOOO", "..OO..OOOOOOOO..",
        "O.OOOOOOOOOO.O..", "O....OO.O...O.O.", "O.O.OO..O.OOO..O", "OO...O....O....O", "OO.O.O.O.OO.OOO.",
        "O.OOOO.O.OOOO.O.", ".OO....O.OO.O.O.", "..O...OOOO.O.OOO", "........O..O..OO", "O...O.O..OOO.OOO",
        "OOO.OO.OO..O.OOO"}},
  };
  for (const auto& c : cases) {
    const auto cells = HashedSoupCells(c.name);
    for (int y = 0; y < HashedSoupSide; ++y) {
      std::string row;
      // Cells are indexed row by row, not tile by tile: (3, 2) is entry 2 * 16 + 3 = 35.
      for (int x = 0; x < HashedSoupSide; ++x) row += cells[size_t(y * HashedSoupSide + x)] ? 'O' : '.';
      EXPECT_EQ(row, c.rows[size_t(y)]) << c.name << " row " << y;
    }
  }
}

TEST(HashedSoup, NamesAndPlace) {
  std::string name, error;
  ASSERT_TRUE(ParseHashedSoup("soup:k_abc12345", &name, &error));
  EXPECT_EQ(name, "k_abc12345");
  // The last ':' splits off the index, and the two parts are joined without it, giving the same
  // name as above.
  ASSERT_TRUE(ParseHashedSoup("soup:k_abc123:45", &name, &error));
  EXPECT_EQ(name, "k_abc12345");
  ASSERT_TRUE(ParseHashedSoup("soup:a:b", &name, &error));  // no index after the last ':'
  EXPECT_EQ(name, "a:b");
  EXPECT_FALSE(ParseHashedSoup("soup:", &name, &error));
  EXPECT_EQ(SoupName("tablife", 0), "tablife0");

  // In the middle of the world: Golly's (-8, -8) is column 312 of row 232.
  Plane plane;
  ASSERT_TRUE(PlaceImage(HashedSoupImage("tablife0"), Placement{}, &plane, &error)) << error;
  const auto cells = HashedSoupCells("tablife0");
  int live = 0;
  for (int row = 0; row < GridRows; ++row)
    for (int column = 0; column < WorldColumns; ++column) {
      // The leftmost cell is the highest bit: column 312 is bit 7 of byte 39.
      const bool on = (plane[size_t(row) * RowBytes + size_t(column / 8)] >> (7 - column % 8)) & 1;
      const int x = column - 312, y = row - 232;
      const bool inside = x >= 0 && x < 16 && y >= 0 && y < 16;
      // The `inside` test comes first to keep the index within the 256 cells; outside the square
      // the cell must be dead.
      EXPECT_EQ(on, inside && cells[size_t(y * 16 + x)]) << column << "," << row;
      live += on;
    }
  // Without this, an empty soup on an empty plane would pass every comparison above.
  EXPECT_GT(live, 0);
}

}  // namespace
}  // namespace tablife
