// The writers table: each writer is found by its ending and its name, any
// name with no ending (or .bmp) gets the pattern file, any other ending none,
// and a writer says the same of the same world whoever asks.
#include <gtest/gtest.h>

#include <string>

#include "core/world.h"
#include "patterns/cells.h"
#include "patterns/pbm.h"
#include "patterns/random_soup.h"
#include "patterns/rle.h"
#include "patterns/writers.h"
#include "rules/rule_string.h"

namespace tablife {
namespace {

TEST(Writers, EveryEndingAndNameLeadsBackToItsWriter) {
  int withoutEnding = 0;
  for (const WorldWriter& writer : WorldWriters()) {
    EXPECT_EQ(WriterNamed(writer.name), &writer) << writer.name;
    if (writer.ending.empty()) {
      ++withoutEnding;
      continue;
    }
    std::string upper(writer.ending);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& path : {"world" + std::string(writer.ending), "dir.d/World" + upper})
      EXPECT_EQ(WriterForPath(path), &writer) << path;
    // The ending alone is no name that has it.
    EXPECT_NE(WriterForPath(writer.ending), &writer) << writer.ending;
  }
  ASSERT_EQ(withoutEnding, 1);
  const WorldWriter* pattern = WriterNamed("pattern");
  ASSERT_NE(pattern, nullptr);
  for (const char* other : {"1.bmp", "X.BMP", "-", "result", "dir.d/result", ".hidden", "/dev/stdout"})
    EXPECT_EQ(WriterForPath(other), pattern) << other;
  // An ending no writer has is no pattern file either: nothing is written under a name that promises another format.
  for (const char* other : {"x.png.bak", "x.gif", "out.xyz", "x.gz", "x.png.gz", "x.pbm.gz", "x.", "a.b/c.txt"})
    EXPECT_EQ(WriterForPath(other), nullptr) << other;
  EXPECT_EQ(WriterNamed("bmp"), nullptr);
}

TEST(Writers, EachWritesTheWorldItIsGiven) {
  const Plane plane = RandomPlane(0.3, 11, true);
  const WorldNotes notes{"soup.rle", {}, {}};
  for (const ExportRows rows : {ExportRows{false}, ExportRows{true}}) {
    std::string out, error;
    const auto encode = [&](const char* name) {
      out.clear();
      EXPECT_TRUE(WriterNamed(name)->encode(plane, rows, notes, &out, &error)) << name << ": " << error;
      return out;
    };
    EXPECT_EQ(encode("pbm"), EncodePbm(plane, rows));
    EXPECT_EQ(encode("pattern"), EncodePatternFile(plane));
    EXPECT_EQ(encode("png").rfind("\x89PNG", 0), 0u);
    // Read back as the rows written.
    for (const auto& [name, read] : {std::pair<const char*, PatternReader>{"rle", ParseRle}, {"cells", ParseCells}}) {
      CellImage image;
      ASSERT_TRUE(read(encode(name), &image, &error)) << name << ": " << error;
      ASSERT_EQ(image.height, rows.Count()) << name;
      for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
          const int row = rows.First() + y;
          ASSERT_EQ(image.At(x, y), ((plane[size_t(row) * RowBytes + size_t(x) / 8] >> (7 - x % 8)) & 1) != 0)
              << name << " at " << x << "," << row;
        }
    }
  }
}

// export and run -o both hand the writer their notes; what a plaintext file
// says is the writer's, from those notes alone: the rows, where they come
// from, the torus, on one line whatever the source's name holds.
TEST(Writers, ThePlaintextCommentComesFromTheNotesAlone) {
  const Plane plane = RandomPlane(0.3, 5, false);
  Rule life;
  std::string error;
  ASSERT_TRUE(ParseRule("B3/S23", &life, &error));
  const std::vector<uint8_t> table = BuildRuleTable(life);
  const WorldNotes plain{"1.bmp after the run", {}, {}};
  const WorldNotes withRule{"1.bmp after the run", {table.data(), "life.txt", ""}, {8, true}};
  std::string byName, byPath, withMore;
  ASSERT_TRUE(WriterNamed("cells")->encode(plane, ExportRows{}, plain, &byName, &error));
  ASSERT_TRUE(WriterForPath("y.cells")->encode(plane, ExportRows{}, withRule, &withMore, &error));
  ASSERT_TRUE(WriterForPath("x.CELLS")->encode(plane, ExportRows{}, plain, &byPath, &error));
  EXPECT_EQ(byName, byPath);
  EXPECT_EQ(byName, withMore);  // a rule and a look are not the plaintext's to say
  EXPECT_EQ(byName.substr(0, byName.find('\n')),
            "! world rows 1 to 478 of 1.bmp after the run; the world is a 640 x 478 torus whose left and right edges "
            "join with a shift of one row, in Golly the bounded grid :T640,478+1");
  // The RLE says the same of the rows and the torus.
  std::string rle;
  ASSERT_TRUE(WriterNamed("rle")->encode(plane, ExportRows{}, withRule, &rle, &error));
  EXPECT_NE(rle.find("#C world rows 1 to 478 of 1.bmp after the run\n"), std::string::npos) << rle.substr(0, 300);
  EXPECT_NE(rle.find("rule = B3/S23:T640,478+1"), std::string::npos);

  // A line end in the source's name stays inside the comment.
  std::string odd;
  ASSERT_TRUE(WriterNamed("cells")->encode(plane, ExportRows{}, WorldNotes{"a\nO.O\r.rle", {}, {}}, &odd, &error));
  EXPECT_EQ(odd.rfind("! world rows 1 to 478 of a\\x0AO.O\\x0D.rle; ", 0), 0u) << odd.substr(0, 80);
  CellImage back;
  ASSERT_TRUE(ParseCells(odd, &back, &error)) << error;
  EXPECT_EQ(back.height, WorldRows);
}

}  // namespace
}  // namespace tablife
