// The run loop against a fake platform: the order of its steps, the key that
// ends it, the break, the count, and the failure stop's exact report.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "run/events.h"
#include "run/run_simulation.h"
#include "core/world.h"
#include "core/display_plane.h"
#include "core/rule_class.h"
#include "io/io_check.h"
#include "io/pattern_file.h"
#include "support/temp_dir.h"

namespace tablife {
namespace {

struct ProcessEnded {
  int status;
};

class FakePlatform : public Platform {
 public:
  // Returns whether a key waits, given how many polls came before.
  std::function<bool(int)> keyAfterPolls = [](int) { return true; };
  bool breakKey = false;
  bool heapFull = false;
  std::vector<std::string> calls;
  std::string console;
  std::string standardOutput;
  int polls = 0;

  uint8_t* ReserveRuleTable() override {
    calls.push_back("reserve");
    return heapFull ? nullptr : table_;
  }
  void OpenDisplay() override { calls.push_back("open"); }
  void SelectDisplayMode(int mode) override { calls.push_back("mode " + std::to_string(mode)); }
  void ClearDisplay() override { calls.push_back("clear"); }
  void CloseDisplay() override { calls.push_back("close"); }
  // A frame is always wanted, so that every poll between two generations
  // reaches the platform and is counted.
  FakePlatform() { pendingEvents.fetch_or(FrameWanted); }
  ~FakePlatform() override { pendingEvents.fetch_and(~uint32_t{FrameWanted}); }
  bool HandleEvents() override { return keyAfterPolls(polls++); }
  KeyPress FetchKey() override {
    calls.push_back("fetch");
    return KeyPress{breakKey ? uint8_t{0} : uint8_t{'q'}, 0, breakKey};
  }
  void WriteConsole(std::string_view text) override { console += text; }
  void WriteStandardOutput(std::string_view text) override { standardOutput += text; }
  [[noreturn]] void Exit(int status) override {
    calls.push_back("exit " + std::to_string(status));
    throw ProcessEnded{status};
  }

 private:
  uint8_t table_[RuleTableSize];
};

int RunToEnd(FakePlatform& platform) {
  try {
    RunSimulation(platform);
  } catch (const ProcessEnded& end) {
    return end.status;
  }
  ADD_FAILURE() << "RunSimulation returned";
  return -1;
}

// An empty Life-less table and an empty world, in a fresh current directory.
class RunLoopTest : public ::testing::Test {
 protected:
  RunLoopTest() : dir_(true) {
    std::string table;
    for (int i = 0; i < RuleTableSize; ++i) table += "0\r\n";
    dir_.Write("life.txt", table);
    dir_.Write("1.bmp", std::string(PatternFileBytes, '\0'));
  }
  testing::TempDir dir_;
};

TEST_F(RunLoopTest, KeyWaitingFromTheStartRunsExactlyOneGeneration) {
  FakePlatform platform;
  EXPECT_EQ(RunToEnd(platform), 0);
  EXPECT_EQ(platform.console, "1\r\n");
  EXPECT_EQ(platform.standardOutput, "");
  const std::vector<std::string> expected = {"reserve", "open", "mode 2", "clear", "fetch", "close", "exit 0"};
  EXPECT_EQ(platform.calls, expected);
}

TEST_F(RunLoopTest, CountsEveryGenerationUntilTheKey) {
  FakePlatform platform;
  platform.keyAfterPolls = [](int polls) { return polls == 56; };
  EXPECT_EQ(RunToEnd(platform), 0);
  EXPECT_EQ(platform.console, "57\r\n");
}

TEST_F(RunLoopTest, CountPastTwoToTheThirtyFirstDoesNotWrap) {
  FakePlatform platform;
  // Stand in for 2^31 - 1 generations already computed.
  platform.keyAfterPolls = [](int polls) {
    if (polls == 0) generationCount = 2147483647;
    return polls == 1;
  };
  EXPECT_EQ(RunToEnd(platform), 0);
  EXPECT_EQ(platform.console, "2147483648\r\n");
}

TEST_F(RunLoopTest, BreakWritesCaretCAndEndsWith255WithoutCountOrClose) {
  FakePlatform platform;
  platform.breakKey = true;
  platform.keyAfterPolls = [](int polls) { return polls == 3; };
  EXPECT_EQ(RunToEnd(platform), 255);
  EXPECT_EQ(platform.console, "^C\r\n");
  EXPECT_EQ(platform.calls.back(), "exit 255");
  for (const auto& call : platform.calls) EXPECT_NE(call, "close");
}

TEST_F(RunLoopTest, HeapFailureReports203BeforeAnyFileOrDisplay) {
  FakePlatform platform;
  platform.heapFull = true;
  std::filesystem::remove("life.txt");  // it must not even be looked for
  EXPECT_EQ(RunToEnd(platform), ErrorHeap);
  EXPECT_EQ(platform.standardOutput, "Runtime error 203 at 0001:0001.\r\n");
  const std::vector<std::string> expected = {"reserve", "exit 203"};
  EXPECT_EQ(platform.calls, expected);
}

TEST_F(RunLoopTest, MissingRuleFileReports002BeforeTheDisplayOpens) {
  FakePlatform platform;
  std::filesystem::remove("life.txt");
  EXPECT_EQ(RunToEnd(platform), ErrorFileNotFound);
  EXPECT_EQ(platform.standardOutput, "Runtime error 002 at 0002:0001.\r\n");
  EXPECT_EQ(platform.console, "");
  const std::vector<std::string> expected = {"reserve", "exit 2"};
  EXPECT_EQ(platform.calls, expected);
}

TEST_F(RunLoopTest, MissingPatternFileStopsAfterTheDisplayIsClearedAndLeavesItOpen) {
  FakePlatform platform;
  std::filesystem::remove("1.bmp");
  EXPECT_EQ(RunToEnd(platform), ErrorFileNotFound);
  EXPECT_EQ(platform.standardOutput, "Runtime error 002 at 0003:0001.\r\n");
  const std::vector<std::string> expected = {"reserve", "open", "mode 2", "clear", "exit 2"};
  EXPECT_EQ(platform.calls, expected);
}

TEST_F(RunLoopTest, WorldEvolvesUnderTheLoadedTable) {
  // The identity rule: each of the three cells keeps its own state.
  std::string table;
  for (int i = 0; i < RuleTableSize; ++i) {
    const int middleRow = (i >> 5) & 31;
    const int c1 = (middleRow >> 3) & 1, c2 = (middleRow >> 2) & 1, c3 = (middleRow >> 1) & 1;
    table += std::to_string(2 * (c1 << 2 | c2 << 1 | c3)) + "\r\n";  // the identity rule
  }
  dir_.Write("life.txt", table);
  std::string pattern(PatternFileBytes, '\0');
  pattern[PatternSkipBytes + 100 * RowBytes + 7] = '\x5A';
  dir_.Write("1.bmp", pattern);
  FakePlatform platform;
  platform.keyAfterPolls = [](int polls) { return polls == 9; };
  EXPECT_EQ(RunToEnd(platform), 0);
  EXPECT_EQ(platform.console, "10\r\n");
  // Only the loader can have put the byte there: the run read both files.
  EXPECT_EQ(CellGrid[100 * RowBytes + 7], 0x5A);
  EXPECT_EQ(DisplayPlane[100 * RowBytes + 7], 0x5A);
}

// Generations run with no flag up between them, as on a real platform: the
// count the platform sees whenever a flag brings it in matches the world it
// is shown (a blinker, upright after an odd count), and so does the last.
TEST_F(RunLoopTest, TheCountIsTheWorldsWheneverThePlatformLooks) {
  std::vector<uint8_t> life(RuleTableSize);
  FillLifeLikeTable({1u << 3, (1u << 2) | (1u << 3)}, life.data());
  std::string table;
  for (const uint8_t entry : life) table += std::to_string(2 * unsigned(entry)) + "\r\n";
  dir_.Write("life.txt", table);
  std::string pattern(PatternFileBytes, '\0');
  pattern[PatternSkipBytes + 100 * RowBytes + 12] = '\x70';  // columns 97 to 99 of row 100
  dir_.Write("1.bmp", pattern);
  const auto upright = [](const uint8_t* plane) { return (plane[99 * RowBytes + 12] & 0x20) != 0; };

  struct QuietPlatform : FakePlatform {
    std::vector<std::pair<int64_t, bool>> seen;  // the count and the blinker, at each look
    bool (*upright)(const uint8_t*);
    bool HandleEvents() override {
      const uint32_t events = pendingEvents.load();
      pendingEvents.fetch_and(~uint32_t{FrameWanted});
      seen.emplace_back(generationCount, upright(PublishedDisplayPlane()));
      return events & KeyPending;
    }
  } platform;
  platform.upright = upright;
  pendingEvents.fetch_and(~uint32_t{FrameWanted});
  std::thread flags([] {
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      pendingEvents.fetch_or(FrameWanted);
    }
    pendingEvents.fetch_or(KeyPending);
  });
  EXPECT_EQ(RunToEnd(platform), 0);
  flags.join();
  pendingEvents.fetch_and(~uint32_t{KeyPending});
  pendingEvents.fetch_or(FrameWanted);  // as the fake's destructor expects

  ASSERT_FALSE(platform.seen.empty());
  int64_t before = 0;
  for (const auto& [count, isUpright] : platform.seen) {
    EXPECT_GT(count, before);
    EXPECT_EQ(isUpright, count % 2 == 1) << "at generation " << count;
    before = count;
  }
  EXPECT_EQ(platform.console, std::to_string(before) + "\r\n");
  EXPECT_EQ(upright(DisplayPlane), before % 2 == 1);
}

}  // namespace
}  // namespace tablife
