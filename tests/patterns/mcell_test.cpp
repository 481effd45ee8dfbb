// MCell: the rows, the games read and those refused, and the board's middle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patterns/mcell.h"
#include "patterns/pattern_import.h"

namespace tablife {
namespace {

// An image of height 0 gives no rows at all, which is what the case without a live cell expects.
std::vector<std::string> Rows(const CellImage& image) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.height; ++y) {
    std::string row;
    for (int x = 0; x < image.width; ++x) row += image.At(x, y) ? 'O' : '.';
    rows.push_back(row);
  }
  return rows;
}

// The rows wanted are the box of the live cells, so dead margins drop out while dead rows between
// live ones stay. In the case over two lines, 2.A and A join to ..OO, the first $ ends that row,
// and 2$ passes two dead rows, putting the last A on the fourth.
TEST(Mcell, RowsGamesAndTheBoardAsGollyReadsThem) {
  const struct {
    const char* name;
    std::string input;
    std::vector<std::string> rows;
    // Empty when the file has no #RULE; a Generations rule loses its count of states, and Conway's
    // table is turned into B3/S23.
    std::string rule;
    // For the world's board the halves are (641 - 3) / 2 = 319 and (479 - 3) / 2 = 238, so the
    // corner comes to (-1, -1).
    GollyPoint corner;
  } cases[] = {
      {"Life, run counts, * and A", "#MCell 4.20\n#GAME Life\n#RULE 23/3\n#D a glider\n#N\n#L .A$2.*$3A$\n",
       {".O.", "..O", "OOO"}, "23/3", {0, 0}},
      // A row goes on over #L lines; blanks and CR LF are nothing.
      {"a row over two lines", "#MCell 4.20\r\n#L 2.A\r\n#L A $ 2$A\r\n", {"..OO", "....", "....", "O..."}, "", {0, 0}},
      {"no #GAME is Life", "#MCell 4.20\n#L A\n", {"O"}, "", {0, 0}},
      {"Generations of two states", "#MCell 4.20\n#GAME Generations\n#RULE 23/36/2\n#L AA\n", {"OO"}, "23/36",
       {0, 0}},
      {"Conway's rules table", "#MCell 4.20\n#GAME Rules table\n#RULE 1,0,0,0,0,0,1,0,0,0,0,0,0,0,0,1,1,2\n#L A\n",
       {"O"}, "B3/S23", {0, 0}},
      // Drawn from the board's corner (-50, -40), then moved by half of what
      // the board, one larger, leaves: (101 - 3) / 2 and (81 - 3) / 2.
      {"a board", "#MCell 4.20\n#BOARD 100x80\n#L $$5.A$6.A$4.3A$\n", {".O.", "..O", "OOO"}, "",
       {-50 + 4 + 49, -40 + 2 + 39}},
      {"the world's board", "#MCell 4.20\n#BOARD 640x478\n#WRAP 1\n#L .A$..A$3A$\n", {".O.", "..O", "OOO"}, "",
       {-320 + 319, -239 + 238}},
      {"no live cell", "#MCell 4.20\n#L ...$\n", {}, "", {0, 0}},
  };
  for (const auto& c : cases) {
    CellImage image;
    std::string error;
    ASSERT_TRUE(ParseMcell(c.input, &image, &error)) << c.name << ": " << error;
    EXPECT_EQ(Rows(image), c.rows) << c.name;
    EXPECT_EQ(image.rule, c.rule) << c.name;
    EXPECT_EQ(image.format, "MCell") << c.name;
    if (c.rows.empty()) {
      EXPECT_FALSE(image.gollyTopLeft) << c.name;
    } else {
      // An optional without a value never equals a point, so a missing place fails here too.
      EXPECT_EQ(image.gollyTopLeft, c.corner) << c.name;
    }
  }
}

// In bC the small letter counts 24 for each step from a, so the state is 2 * 24 + 3 = 51. The
// sizes are found by adding up: A640.A is 1 + 640 + 1 = 642 columns, and A480$A has cells on rows
// 0 and 480, a span of 481.
TEST(Mcell, OtherGamesStatesAndFaultsAreRefusedSayingWhich) {
  const struct {
    std::string input;
    std::string message;
  } cases[] = {
      {"#MCell 4.20\n#GAME Weighted Life\n#L A\n", "line 2: the MCell game 'Weighted Life' is not Life-like"},
      {"#MCell 4.20\n#GAME Generations\n#RULE 345/2/4\n#L A\n", "line 3: the Generations rule '345/2/4' has more"},
      {"#MCell 4.20\n#GAME Rules table\n#RULE 1,0,1,0,0,0,1,0,0,0,0,0,0,2,2,1,1,2\n#L A\n",
       "line 3: the rule is a rules table other than Conway's Life"},
      {"#MCell 4.20\n#L .AB\n", "line 2, column 6: cell state 2; only two-state"},
      {"#MCell 4.20\n#L bC\n", "line 2, column 4: cell state 51; only two-state"},
      {"#MCell 4.20\n#L A?\n", "line 2, column 5: '?' is not part of an MCell row"},
      {"#MCell 4.20\n#BOARD 100\n#L A\n", "line 2, column 11: '#BOARD' wants the board's size"},
      {"#MCell 4.20\n#L 641A\n", "line 2, column 4: a run of 641 live cells, wider than"},
      {"#MCell 4.20\n#L A640.A\n", "span 642 x 1 cells"},
      {"#MCell 4.20\n#L A480$A\n", "span 1 x 481 cells"},
      {"x = 1, y = 1\no!\n", "line 1: an MCell file begins with '#MCell'"},
  };
  for (const auto& c : cases) {
    CellImage image;
    std::string error;
    EXPECT_FALSE(ParseMcell(c.input, &image, &error)) << c.message;
    // Only part of the message is matched, so its ending may be reworded freely, but the line and
    // column given in a case must stay right.
    EXPECT_NE(error.find(c.message), std::string::npos) << "wanted \"" << c.message << "\", got \"" << error << "\"";
  }
}

}  // namespace
}  // namespace tablife
