// The pattern loader fed any bytes as "1.bmp". A file of at least 38,461
// bytes loads: grid and plane rows 0..479 hold its bytes 61 to 38,460. A
// shorter one stops with 100, at the prefix check when it ends inside the 61
// bytes and at the pattern read otherwise, with the bytes before the missing
// one stored and drawn and nothing else touched.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/world.h"
#include "fuzz_support.h"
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
  for (size_t i = 0; i < PlaneBytes; ++i) {
    const uint8_t want = i < stored ? data[PatternSkipBytes + i] : Untouched;
    FUZZ_CHECK(grid.Row0()[i] == want, "grid byte %zu is %02X, want %02X (file of %zu bytes)", i, grid.Row0()[i],
               want, size);
    FUZZ_CHECK(plane[i] == want, "plane byte %zu is %02X, want %02X (file of %zu bytes)", i, plane[i], want, size);
  }
  for (int i = 0; i < GridStorage::Lead; ++i) FUZZ_CHECK(grid.bytes[i] == Untouched, "grid lead byte %d written", i);
  for (size_t i = GridStorage::Lead + PlaneBytes; i < sizeof grid.bytes; ++i)
    FUZZ_CHECK(grid.bytes[i] == Untouched, "grid byte %zu behind row 479 written", i - GridStorage::Lead);
  return 0;
}
