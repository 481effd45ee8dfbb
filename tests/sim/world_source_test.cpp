// Loading a world as run and view do: what a refused load hands back, the
// drawn soup's note, and the program's report made from a refusal.
#include "sim/world_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/world.h"
#include "io/pattern_file.h"
#include "patterns/placement.h"
#include "rules/rule_string.h"
#include "sim/load_errors.h"
#include "support/temp_dir.h"
#include "support/test_support.h"

namespace tablife {
namespace {

// Gathers everything LoadWorld hands back, so a test can check that a refusal fills either the
// failure or the words. The flag starts false and stays so if the call never returns.
struct Loaded {
  bool ok = false;
  std::string ruleFromPattern, seedNote, error;
  LoadFailure failure;
};

Loaded Load(Engine& engine, const WorldSource& source) {
  Loaded out;
  // StopOf reports whether the call ended in the failure stop; a refused load must return normally
  // instead.
  const auto stop = test::StopOf([&] {
    out.ok = LoadWorld(engine, source, &out.ruleFromPattern, &out.seedNote, &out.failure, &out.error);
  });
  EXPECT_FALSE(stop.has_value()) << "the load went through the failure stop";
  return out;
}

TEST(WorldSource, RefusedFilesComeBackWithNumberPlaceAndPath) {
  testing::TempDir dir;
  const std::string table = dir.Write("life.txt", FormatRuleTable(std::vector<uint8_t>(RuleTableSize, 0)));
  // The header and one row of 80 bytes: enough to open and start reading, too short for a plane,
  // so the error comes from the read and not from the open.
  const std::string shortPattern = dir.Write("short.bmp", std::string(PatternSkipBytes + 80, '\x01'));
  const std::string missingTable = dir.File("no-such-table.txt");
  const struct {
    std::string rule, pattern;
    int number;
    ErrorPlace place;
    // The first case has two bad files and expects the rule file's error, which pins the order:
    // the rule loads before the pattern.
    std::string path;
  } cases[] = {
      {missingTable, shortPattern, ErrorFileNotFound, place::RuleFileOpen, missingTable},
      {table, shortPattern, ErrorPatternEnded, place::PatternFileRead, shortPattern},
      // A rule string needs no table file; the pattern file is still read.
      {"B3/S23", shortPattern, ErrorPatternEnded, place::PatternFileRead, shortPattern},
  };
  // One engine serves all the cases and the good load after them, so a refusal that left it
  // unusable would show.
  Engine engine;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule + " " + c.pattern);
    WorldSource source;
    source.rule = c.rule;
    source.pattern = c.pattern;
    const Loaded got = Load(engine, source);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.failure.number, c.number);
    EXPECT_EQ(got.failure.place, c.place);
    EXPECT_EQ(got.failure.path, c.path);
    EXPECT_EQ(got.error, "");
  }
  // The process goes on, and so does the next load, clean.
  WorldSource source;
  source.rule = table;
  source.pattern = dir.Write("1.bmp", EncodePatternFile(Plane(PlaneBytes, 0x81)));
  const Loaded got = Load(engine, source);
  EXPECT_TRUE(got.ok) << got.error;
  EXPECT_EQ(got.failure.number, 0);
  // The last byte of the plane is the last one filled, so this shows that the pattern was read to
  // its end.
  EXPECT_EQ(engine.Plane()[PlaneBytes - 1], 0x81);
}

TEST(WorldSource, OtherProblemsComeBackAsWordsWithNoFailureNumber) {
  testing::TempDir dir;
  WorldSource source;
  source.rule = "B3/S23";
  // The header gives a word where the height should be a number. This is a fault of content, so it
  // comes back as text and the failure number stays 0.
  source.pattern = dir.Write("broken.rle", "x = 3, y = one\n");
  Engine engine;
  const Loaded got = Load(engine, source);
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.failure.number, 0);
  EXPECT_NE(got.error, "");
}

TEST(WorldSource, ADrawnSoupSeedIsHandedBackNotPrinted) {
  WorldSource source;
  source.rule = "B3/S23";
  source.pattern = "random:0.25";
  Engine engine;
  ::testing::internal::CaptureStderr();
  const Loaded got = Load(engine, source);
  // Ends the capture before the first ASSERT can leave the test, so the stream is restored either
  // way.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(got.ok) << got.error;
  const std::string prefix = "random soup with seed ";
  ASSERT_EQ(got.seedNote.rfind(prefix, 0), 0u) << got.seedNote;
  // Takes the text between the prefix and the next space. The prefix has 22 characters, so with
  // seed 42 the space is at 24 and two characters are taken.
  const std::string seed = got.seedNote.substr(prefix.size(), got.seedNote.find(' ', prefix.size()) - prefix.size());
  EXPECT_EQ(got.seedNote, prefix + seed + " (random:0.25:" + seed + " makes it again)");

  // The seed makes the same soup again, and a soup with its seed has no note.
  Engine again;
  // Naming the seed must rebuild the soup byte for byte; a separate engine keeps the first plane
  // for the comparison.
  source.pattern = "random:0.25:" + seed;
  const Loaded second = Load(again, source);
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.seedNote, "");
  EXPECT_EQ(std::memcmp(engine.Plane(), again.Plane(), PlaneBytes), 0);
}

TEST(LoadErrors, ReportIsTheProgramsWithThePlainWordsBesideIt) {
  // The report has the number padded to three digits and the place, but no path; the path appears
  // only in the words. In these cases the status equals the error number.
  const struct {
    int number;
    ErrorPlace place;
    const char* path;
    std::string report, words;
    int status;
  } cases[] = {
      {ErrorFileNotFound, place::RuleFileOpen, "dir/life.txt", "Runtime error 002 at 0002:0001.\r\n",
       "tablife-kit: dir/life.txt: no such file\n", 2},
      {ErrorDeviceFailure, place::PatternFileClose, "1.bmp", "Runtime error 162 at 0003:0004.\r\n",
       "tablife-kit: 1.bmp: closing it failed (a hardware or other error)\n", 162},
      {ErrorInvalidNumber, place::RuleFileRecord, "t.txt", "Runtime error 106 at 0002:0002.\r\n",
       "tablife-kit: t.txt: a record is not a number (decimal from -2147483647 to 2147483647, or hexadecimal "
       "after '$')\n",
       106},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = ReportLoadFailure(LoadFailure{c.number, c.place, c.path});
    // Both captures end before the checks, so that gtest's own failure messages are not swallowed
    // by them.
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, c.report);
    EXPECT_EQ(err, c.words);
    EXPECT_EQ(status, c.status);
  }
}

}  // namespace
}  // namespace tablife
