// The census's names and its local rule: the standard apgcodes of the
// commonest Life objects, from cells drawn by hand; the local rule against
// the engine itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "census/apgcode.h"
#include "census/census.h"
#include "census/pattern_cells.h"
#include "core/engine.h"
#include "rules/rule_string.h"

namespace tablife {
namespace {

std::vector<uint8_t> TableOf(const char* text) {
  Rule rule;
  std::string error;
  EXPECT_TRUE(ParseRule(text, &rule, &error)) << error;
  return BuildRuleTable(rule);
}

// Cells from rows of '.' and 'O', placed with their top-left at (x, y).
Cells Drawn(const std::vector<std::string>& rows, int x = 100, int y = 100) {
  Cells cells;
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] == 'O') cells.push_back({x + int(c), y + int(r)});
  std::sort(cells.begin(), cells.end());
  return cells;
}

// The objects a settled Life world of these cells holds, by name.
std::vector<std::string> NamesOf(const Cells& cells, int64_t period) {
  const std::vector<uint8_t> table = TableOf("B3/S23");
  const CensusRule rule(table.data());
  std::vector<Cells> whole{cells};
  for (int64_t t = 0; t < period; ++t) whole.push_back(rule.Local().Step(whole.back()));
  std::vector<CensusObject> objects;
  std::string reason;
  EXPECT_TRUE(SeparateObjects(rule, whole, &objects, &reason)) << reason;
  std::vector<std::string> names;
  for (const CensusObject& object : objects) names.push_back(object.name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ApgCode, CommonLifeObjectsGetTheirStandardNames) {
  // Each drawn in some orientation and phase other than the one its code
  // is read from, so that the smallest over symmetries and phases is at work.
  const struct {
    const char* object;
    std::vector<std::string> rows;
    int64_t period;
    const char* code;
  } cases[] = {
      {"block", {"OO", "OO"}, 1, "xs4_33"},
      {"blinker", {"OOO"}, 2, "xp2_7"},
      {"beehive", {".O.", "O.O", "O.O", ".O."}, 1, "xs6_696"},
      {"loaf", {".O..", "O.O.", "O..O", ".OO."}, 1, "xs7_2596"},
      {"boat", {".O.", "O.O", "OO."}, 1, "xs5_253"},
      {"ship", {".OO", "O.O", "OO."}, 1, "xs6_356"},
      {"tub", {".O.", "O.O", ".O."}, 1, "xs4_252"},
      {"pond", {".OO.", "O..O", "O..O", ".OO."}, 1, "xs8_6996"},
      {"toad", {".OOO", "OOO."}, 2, "xp2_7e"},
      {"beacon", {"OO..", "O...", "...O", "..OO"}, 2, "xp2_318c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesOf(Drawn(c.rows), c.period), std::vector<std::string>{c.code}) << c.object;
  }
}

// Objects within reach of each other that never interact are counted apart;
// those that do are one.
TEST(ApgCode, PseudoObjectsSplitAndRealOnesStayWhole) {
  // Two blinkers two cells apart, out of phase: never a birth between them.
  EXPECT_EQ(NamesOf(Drawn({"OOO..", ".....", "....O", "....O", "....O"}), 2),
            (std::vector<std::string>{"xp2_7", "xp2_7"}));
  // A block and a beehive far apart.
  EXPECT_EQ(NamesOf(Drawn({"OO.......O.", "OO......O.O", "........O.O", ".........O."}), 1),
            (std::vector<std::string>{"xs4_33", "xs6_696"}));
  // The snake's halves do not live alone.
  EXPECT_EQ(NamesOf(Drawn({"OO.O", "O.OO"}), 1), std::vector<std::string>{"xs6_bd"});
}

// The world's cells form one ring, row after row: a blinker whose middle is
// column 0 has its left cell at the end of the row above, and a block at the
// bottom rows reaches the top ones.
TEST(ApgCode, ObjectsAcrossTheWorldsEdgesAreWhole) {
  const std::vector<uint8_t> table = TableOf("B3/S23");
  const CensusRule rule(table.data());
  const struct {
    Cells unwrapped;  // as the rule runs it
    int64_t period;
    const char* code;
  } cases[] = {
      {Drawn({"OOO"}, -1, 101), 2, "xp2_7"},
      {Drawn({"OO", "OO"}, 300, WorldRows - 1), 1, "xs4_33"},
  };
  for (const auto& c : cases) {
    // The whole world as it reads its cells: each at its column and row.
    std::vector<Cells> whole;
    Cells phase = c.unwrapped;
    for (int64_t t = 0; t <= c.period; ++t) {
      Cells read;
      for (const Cell cell : phase) {
        const int64_t ring = RingIndex(cell);
        read.push_back({int(ring % WorldColumns), int(ring / WorldColumns)});
      }
      std::sort(read.begin(), read.end());
      whole.push_back(read);
      phase = rule.Local().Step(phase);
    }
    std::vector<CensusObject> objects;
    std::string reason;
    ASSERT_TRUE(SeparateObjects(rule, whole, &objects, &reason)) << reason;
    ASSERT_EQ(objects.size(), 1u) << c.code;
    EXPECT_EQ(objects[0].name, c.code);
  }
}

TEST(ApgCode, TheGliderIsXq4_153InEveryOrientation) {
  const std::vector<uint8_t> table = TableOf("B3/S23");
  const CensusRule rule(table.data());
  const Cells glider = Drawn({".O.", "..O", "OOO"});
  for (int s = 0; s < SquareSymmetries; ++s) {
    Cells cells;
    for (const Cell c : glider) {
      const Cell t = Transformed(c, s);
      cells.push_back({t.x + 300, t.y + 300});
    }
    std::sort(cells.begin(), cells.end());
    std::vector<Cells> phases{cells};
    for (int t = 1; t < 4; ++t) phases.push_back(rule.Local().Step(phases.back()));
    EXPECT_EQ(rule.Name(phases, true), "xq4_153") << "symmetry " << s;
  }
}

TEST(ApgCode, WechslerFormatByHand) {
  // Read by hand from the format's definition: strips of five rows, a
  // column's top row its lowest bit, blank runs w, x, y0.
  EXPECT_EQ(Wechsler(Drawn({"OO", "OO"})), "33");
  EXPECT_EQ(Wechsler(Drawn({"O..O"})), "1w1");
  EXPECT_EQ(Wechsler(Drawn({"O...O"})), "1x1");
  EXPECT_EQ(Wechsler(Drawn({"O....O"})), "1y01");
  EXPECT_EQ(Wechsler(Drawn({"O", ".", ".", ".", ".", "O"})), "1z1");
  EXPECT_EQ(Wechsler(Drawn({"O", ".", ".", ".", ".", ".", ".", ".", ".", ".", "O"})), "1zz1");
  EXPECT_EQ(Wechsler({}), "0");
  EXPECT_TRUE(SimplerCode("7", "111"));
  EXPECT_TRUE(SimplerCode("153", "156"));
}

TEST(ApgCode, SymmetriesOfTheRule) {
  EXPECT_EQ(RuleSymmetries(LocalRule(TableOf("B3/S23").data())).size(), 8u);
}

// The local rule steps a pattern exactly as the engine steps the world,
// for a Life-like rule and for a table whose columns read the whole window.
TEST(LocalRule, StepsAsTheEngineDoes) {
  std::vector<uint8_t> window(RuleTableSize);
  uint64_t state = 12345;
  for (int i = 0; i < RuleTableSize; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    window[size_t(i)] = static_cast<uint8_t>((state >> 33) & 7);
  }
  window[0] = 0;
  for (const std::vector<uint8_t>& table : {TableOf("B3/S23"), TableOf("B36/S125"), window}) {
    Engine engine;
    std::memcpy(engine.Table(), table.data(), RuleTableSize);
    ASSERT_TRUE(engine.ChooseKernel("auto"));
    // A 12 x 12 random patch whose left edge falls on each column of a byte.
    Cells cells;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        if ((state >> 40) & 1) cells.push_back({203 + x, 200 + y});
      }
    std::sort(cells.begin(), cells.end());
    std::memset(engine.Grid(), 0, PlaneBytes);
    std::memset(engine.Plane(), 0, PlaneBytes);
    for (const Cell c : cells) {
      const size_t at = size_t(c.y + FirstWorldRow) * RowBytes + size_t(c.x / 8);
      engine.Grid()[at] |= static_cast<uint8_t>(0x80u >> (c.x % 8));
      engine.Plane()[at] |= static_cast<uint8_t>(0x80u >> (c.x % 8));
    }
    const LocalRule local(table.data());
    for (int t = 0; t < 6; ++t) {
      engine.Step();
      engine.Publish();
      cells = local.Step(cells);
      ASSERT_EQ(LiveCells(engine.Plane()), cells) << "generation " << t + 1;
    }
  }
}

// Names read back into cells: each standard object's drawing, from its top
// left; encoding what was decoded gives the name again.
TEST(ApgCode, NamesDecodeToTheirObjects) {
  const struct {
    const char* name;
    std::vector<std::string> rows;
    char kind;
    int period;
  } cases[] = {
      {"xs4_33", {"OO", "OO"}, 's', 1},
      {"xp2_7", {"O", "O", "O"}, 'p', 2},
      {"xs6_696", {".O.", "O.O", "O.O", ".O."}, 's', 1},
      {"xq4_153", {"OOO", "..O", ".O."}, 'q', 4},
      {"xs7_2596", {".OO.", "O..O", ".O.O", "..O."}, 's', 1},
      {"xs5_253", {".OO", "O.O", ".O."}, 's', 1},
      {"xs6_356", {"OO.", "O.O", ".OO"}, 's', 1},
      {"xs4_252", {".O.", "O.O", ".O."}, 's', 1},
      {"xs8_6996", {".OO.", "O..O", "O..O", ".OO."}, 's', 1},
      {"xp2_318c", {"OO..", "O...", "...O", "..OO"}, 'p', 2},
      // Two strips: the pentadecathlon, ten cells in a column.
      {"xp15_4r4z4r4", {".O.", ".O.", "O.O", ".O.", ".O.", ".O.", ".O.", "O.O", ".O.", ".O."}, 'p', 15},
      // Blank runs: w (2), x (3), y and a digit (4 and more), 0 for one.
      {"xs6_3303", {"OO.O", "OO.O"}, 's', 1},
      {"xs8_33w33", {"OO..OO", "OO..OO"}, 's', 1},
      {"xs8_33x33", {"OO...OO", "OO...OO"}, 's', 1},
      {"xs8_33y133", {"OO.....OO", "OO.....OO"}, 's', 1},
      // An empty strip between two.
      {"xs4_3zz3", {"O", "O", "", "", "", "", "", "", "", "", "O", "O"}, 's', 1},
  };
  for (const auto& c : cases) {
    DecodedApgCode decoded;
    std::string error;
    ASSERT_TRUE(DecodeApgCode(c.name, &decoded, &error)) << c.name << ": " << error;
    EXPECT_EQ(decoded.cells, Drawn(c.rows, 0, 0)) << c.name;
    EXPECT_EQ(decoded.kind, c.kind) << c.name;
    EXPECT_EQ(decoded.period, c.period) << c.name;
    EXPECT_EQ(decoded.column, -1) << c.name;
    const std::string code = std::string(c.name).substr(std::string(c.name).find('_') + 1);
    EXPECT_EQ(Wechsler(decoded.cells), code) << c.name;
  }
  // The column suffix of a table whose columns differ.
  DecodedApgCode decoded;
  std::string error;
  ASSERT_TRUE(DecodeApgCode("xp2_7_m5", &decoded, &error)) << error;
  EXPECT_EQ(decoded.column, 5);
  EXPECT_EQ(decoded.cells, Drawn({"O", "O", "O"}, 0, 0));
}

// Whatever the census names, read back, names it again: every orientation of
// a few objects far from the origin.
TEST(ApgCode, DecodingWhatWasEncodedGivesTheCellsBack) {
  const std::vector<std::vector<std::string>> drawings = {
      {".O.", "..O", "OOO"}, {"OO.O", "O.OO"}, {"O.......O", ".OOOOOOO.", "O.......O"}, {"O", ".", ".", ".", ".", ".", "O"}};
  for (const auto& rows : drawings) {
    for (int s = 0; s < SquareSymmetries; ++s) {
      Cells cells;
      for (const Cell c : Drawn(rows, 0, 0)) cells.push_back(Transformed(c, s));
      std::sort(cells.begin(), cells.end());
      const Box box = BoxOf(cells);
      const Cells atOrigin = Shifted(cells, -box.left, -box.top);
      Cells back;
      std::string error;
      ASSERT_TRUE(FromWechsler(Wechsler(Shifted(cells, 77, -40)), &back, &error)) << error;
      EXPECT_EQ(back, atOrigin) << rows[0] << " symmetry " << s;
    }
  }
}

TEST(ApgCode, MalformedNamesAreRefused) {
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"", "does not begin"},
      {"xr4_33", "does not begin"},
      {"xs_33", "no number"},
      {"xs4-33", "no number"},
      {"xs4_", "empty code"},
      {"xs4_3A", "no Wechsler digit"},
      {"xs4_3y", "not followed by a digit"},
      {"xs5_33", "a still life of 5 cells has 4"},
      {"xp0_7", "a period of 0"},
      {"xp2_7_m8", "_m and a column"},
      {"xp2_7_mx", "_m and a column"},
      {"xs1234567890_1", "no number"},
      {"xs1_1yzyzyzyzyzyzyz1", "wider or taller"},
  };
  for (const auto& c : cases) {
    DecodedApgCode decoded;
    std::string error;
    EXPECT_FALSE(DecodeApgCode(c.name, &decoded, &error, 200, 200)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace tablife
