// The worlds the benchmarks run on, shared by every bench file.
#pragma once

#include <cstdint>
#include <vector>

namespace tablife::bench {

// Rows 0 to 479 of a pattern (38,400 bytes), as LoadPattern would leave them.
// The ash is the soup after AshGenerations generations: still lifes, blinkers
// and what else a soup leaves on this world.
enum class World { Soup, Ash, Glider, Empty };
const std::vector<uint8_t>& WorldRows(World world);
const char* WorldName(World world);

// Conway's rule as a 32,768-entry table.
const std::vector<uint8_t>& ConwayTable();

// Generations after which a benchmark on a soup starts again from the soup,
// so that it measures a soup and not the ash it turns into.
inline constexpr int SoupRestart = 100;

inline constexpr int AshGenerations = 100000;

}  // namespace tablife::bench
