// The pattern loader fed any bytes as "1.bmp". A file of at least 38,461
// bytes loads: grid and plane rows 0..479 hold its bytes 61 to 38,460. A
// shorter one stops with 100, at the prefix check when it ends inside the 61
// bytes and at the pattern read otherwise, with the bytes before the missing
// one stored and drawn and nothing else touched.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/world.h"
#include "loader_support.h"
#include "io/pattern_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tablife;
  static fuzz::MemoryFile memory;
  memory.Write(data, size);

  constexpr uint8_t Untouched = 0xA5;
  static GridStorage grid;
  std::memset(grid.bytes, Untouched, sizeof grid.bytes);
  // The plane exactly sized on the heap, so that a stray store is caught.
  std::vector<uint8_t> plane(PlaneBytes, Untouched);

  fuzz::Stopped stop{};
  const bool loaded = fuzz::RunLoader([&] { LoadPattern(grid.Row0(), plane.data(), memory.Path()); }, &stop);

  const size_t stored = size >= PatternFileBytes ? PlaneBytes : size > PatternSkipBytes ? size - PatternSkipBytes : 0;
  if (size >= PatternFileBytes) {
    FUZZ_CHECK(loaded, "a file of %zu bytes stopped with %d", size, stop.number);
  } else {
    FUZZ_CHECK(!loaded, "a file of %zu bytes loaded", size);
    FUZZ_CHECK(stop.number == ErrorPatternEnded, "a file of %zu bytes stopped with %d", size, stop.number);
    const ErrorPlace where = size < PatternSkipBytes ? place::PatternFileSkip : place::PatternFileRead;
    FUZZ_CHECK(fuzz::SamePlace(stop.place, where), "a file of %zu bytes stopped at %04X:%04X", size,
               stop.place.segment, stop.place.offset);
  }
  // What the grid and the plane must hold: the stored bytes, then untouched.
  static std::vector<uint8_t> want(PlaneBytes);
  std::memcpy(want.data(), data + (stored ? PatternSkipBytes : 0), stored);
  std::memset(want.data() + stored, Untouched, PlaneBytes - stored);
  const auto firstDifference = [](const uint8_t* got, const uint8_t* expected, size_t count) {
    if (std::memcmp(got, expected, count) == 0) return count;
    return static_cast<size_t>(std::mismatch(got, got + count, expected).first - got);
  };
  size_t i = firstDifference(grid.Row0(), want.data(), PlaneBytes);
  FUZZ_CHECK(i == PlaneBytes, "grid byte %zu is %02X, want %02X (file of %zu bytes)", i, grid.Row0()[i], want[i], size);
  i = firstDifference(plane.data(), want.data(), PlaneBytes);
  FUZZ_CHECK(i == PlaneBytes, "plane byte %zu is %02X, want %02X (file of %zu bytes)", i, plane[i], want[i], size);
  static const std::vector<uint8_t> untouchedBytes(sizeof grid.bytes, Untouched);
  const auto untouched = [](const uint8_t* from, const uint8_t* to) {
    return std::memcmp(from, untouchedBytes.data(), size_t(to - from)) == 0;
  };
  FUZZ_CHECK(untouched(grid.bytes, grid.Row0()), "a grid lead byte written");
  FUZZ_CHECK(untouched(grid.Row0() + PlaneBytes, grid.bytes + sizeof grid.bytes), "a grid byte behind row 479 written");
  return 0;
}
