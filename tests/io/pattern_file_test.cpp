// The start pattern loader against real files: what reaches the grid and the
// plane for every file length, the stops, and a standard bitmap read raw.
#include "io/pattern_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/world.h"
#include "io/io_check.h"
#include "support/temp_dir.h"
#include "support/test_support.h"

namespace tablife {
namespace {

using ScratchDir = testing::TempDir;
using test::Stop;
using test::StopOf;

constexpr uint8_t Untouched = 0x5A;

// A grid (with its two halo bytes) and a plane, both filled with Untouched.
struct Target {
  GridStorage grid;
  uint8_t plane[PlaneBytes];
  Target() {
    std::memset(grid.bytes, Untouched, sizeof grid.bytes);
    std::memset(plane, Untouched, sizeof plane);
  }
  uint8_t* Grid() { return grid.Row0(); }
};

// The load through the stop; the load that reports instead must find the
// same and leave the same grid and plane, so every case checks both.
std::optional<Stop> Load(Target& t, const std::string& path) {
  const std::optional<Stop> stop = StopOf([&] { LoadPattern(t.Grid(), t.plane, path.c_str()); });
  Target other;
  IoFailure failure;
  const bool loaded = TryLoadPattern(other.Grid(), other.plane, path.c_str(), &failure);
  EXPECT_EQ(loaded, !stop) << path;
  if (stop) {
    EXPECT_EQ((Stop{failure.number, failure.place}), *stop) << path;
  }
  EXPECT_EQ(std::memcmp(other.grid.bytes, t.grid.bytes, sizeof t.grid.bytes), 0) << path << ": the grids differ";
  EXPECT_EQ(std::memcmp(other.plane, t.plane, sizeof t.plane), 0) << path << ": the planes differ";
  EXPECT_EQ(pendingIoError, 0) << "a reported error is left pending";
  return stop;
}

// The first offset at which `got` differs from `want`, or -1.
long FirstDifference(const uint8_t* got, const std::vector<uint8_t>& want) {
  const auto miss = std::mismatch(want.begin(), want.end(), got);
  return miss.first == want.end() ? -1 : miss.first - want.begin();
}

// Offsets 0..PlaneBytes-1 of grid and plane hold `expected`, the rest
// Untouched, and the halo bytes beside the grid were not written.
void ExpectLoaded(Target& t, const std::vector<uint8_t>& expected) {
  std::vector<uint8_t> want(expected);
  want.resize(PlaneBytes, Untouched);
  const uint8_t* grid = t.Grid();
  EXPECT_EQ(FirstDifference(grid, want), -1) << "first wrong offset in the grid";
  EXPECT_EQ(FirstDifference(t.plane, want), -1) << "first wrong offset in the plane";
  EXPECT_EQ(grid[-1], Untouched);
  EXPECT_EQ(grid[PlaneBytes], Untouched);
}

std::string View(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(PatternFileTest, FileLengths) {
  enum class Fill { Mixed, Zero, Ones };
  struct Case {
    const char* name;
    size_t length;
    Fill fill;
    std::optional<Stop> stop;
  };
  constexpr Stop EndedInSkip{ErrorPatternEnded, place::PatternFileSkip};
  constexpr Stop EndedInPattern{ErrorPatternEnded, place::PatternFileRead};
  const Case cases[] = {
      {"exactly 38,461 bytes", PatternFileBytes, Fill::Mixed, std::nullopt},
      {"longer: the rest is never read", PatternFileBytes + 5000, Fill::Mixed, std::nullopt},
      {"all zero", PatternFileBytes, Fill::Zero, std::nullopt},
      {"all 0xFF", PatternFileBytes, Fill::Ones, std::nullopt},
      {"ends after 5 bytes of row 10", 61 + 80 * 10 + 5, Fill::Mixed, EndedInPattern},
      {"one byte short", PatternFileBytes - 1, Fill::Mixed, EndedInPattern},
      {"only the prefix", 61, Fill::Mixed, EndedInPattern},
      {"shorter than the prefix", 60, Fill::Mixed, EndedInSkip},
      {"empty", 0, Fill::Mixed, EndedInSkip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file(c.length);
    uint32_t seed = 12345;
    for (size_t i = 0; i < file.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      const auto mixed = static_cast<uint8_t>(seed >> 16);
      if (i < PatternSkipBytes) file[i] = mixed;  // any bytes will do
      else if (c.fill == Fill::Zero) file[i] = 0x00;
      else if (c.fill == Fill::Ones) file[i] = 0xFF;
      else file[i] = mixed;
    }
    ScratchDir dir;
    Target t;
    EXPECT_EQ(Load(t, dir.Write("1.bmp", View(file))), c.stop);
    const auto end = static_cast<long>(std::min(c.length, size_t{PatternFileBytes}));
    ExpectLoaded(t, end > PatternSkipBytes ? std::vector<uint8_t>(file.begin() + PatternSkipBytes, file.begin() + end)
                                           : std::vector<uint8_t>{});
  }
}

// A 640 x 480 one-bit bitmap in the published format: a 62-byte prefix, rows
// stored bottom row first. Read raw, it lands one byte to the right and
// upside down.
TEST(PatternFileTest, StandardBitmapLandsShiftedAndUpsideDown) {
  // picture[y][x]: row y from the top, byte x; every byte tells its place.
  auto picture = [](int y, int x) { return static_cast<uint8_t>(y * 7 + x * 3 + (y >> 3)); };
  std::string bmp;
  auto put = [&bmp](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  bmp += "BM";
  put(62 + PlaneBytes, 4);  // file size
  put(0, 4);                // reserved
  put(62, 4);               // offset of the picture
  put(40, 4);               // size of the information header
  put(640, 4);
  put(480, 4);              // positive: bottom row first
  put(1, 2);                // planes
  put(1, 2);                // bits per pixel
  put(0, 4);                // no compression
  put(PlaneBytes, 4);
  put(2835, 4);
  put(2835, 4);
  put(2, 4);                // colours used
  put(0, 4);
  put(0x000000, 4);         // colour 0: black
  put(0xFFFFFF, 4);         // colour 1: white; its last byte is 0
  ASSERT_EQ(bmp.size(), 62u);
  for (int stored = 0; stored < GridRows; ++stored)
    for (int x = 0; x < RowBytes; ++x) bmp += static_cast<char>(picture(GridRows - 1 - stored, x));

  std::vector<uint8_t> expected(PlaneBytes);
  for (int r = 0; r < GridRows; ++r) {
    for (int c = 0; c < RowBytes; ++c) {
      uint8_t& e = expected[r * RowBytes + c];
      if (c > 0) e = picture(GridRows - 1 - r, c - 1);           // one byte right, upside down
      else if (r > 0) e = picture(GridRows - r, RowBytes - 1);   // the row above's last byte wraps
      else e = 0;                                                // the colour table's last byte
    }
  }
  ScratchDir dir;
  Target t;
  EXPECT_EQ(Load(t, dir.Write("1.bmp", bmp)), std::nullopt);
  ExpectLoaded(t, expected);
}

TEST(PatternFileTest, FailedOpenAndRead) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "1.bmp");
  const struct {
    std::string path;
    Stop stop;
  } cases[] = {
      {(dir.path() / "missing.bmp").string(), {ErrorFileNotFound, place::PatternFileOpen}},
      {(dir.path() / "1.bmp").string(), {ErrorAccessDenied, place::PatternFileOpen}},
      // Opens, but reading offset 0 (an unmapped address) fails: the read's
      // own number, not the end of the file.
      {"/proc/self/mem", {ErrorNumberFromErrno(EIO), place::PatternFileSkip}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Target t;
    EXPECT_EQ(Load(t, c.path), c.stop);
    ExpectLoaded(t, {});
  }
}

// Nothing is written to the pattern file, so one that may not be written
// loads like any other.
TEST(PatternFileTest, ReadOnlyFileLoads) {
  std::string file(PatternFileBytes, '\0');
  for (size_t i = PatternSkipBytes; i < file.size(); ++i) file[i] = static_cast<char>(i * 13);
  ScratchDir dir;
  const std::string path = dir.Write("1.bmp", file);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  EXPECT_EXIT(
      {
        if (!test::DropPrivileges() || ::open(path.c_str(), O_RDWR) >= 0) ::_exit(test::NoReadOnlyFile);
        Target t;
        LoadPattern(t.Grid(), t.plane, path.c_str());  // the default stop exits with the number
        const bool same = std::memcmp(t.Grid(), file.data() + PatternSkipBytes, PlaneBytes) == 0 &&
                          std::memcmp(t.plane, file.data() + PatternSkipBytes, PlaneBytes) == 0;
        ::_exit(same ? 0 : test::WrongContent);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tablife
