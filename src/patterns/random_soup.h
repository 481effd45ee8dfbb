// Random soups: every cell of the world live with one probability, from a
// seed that names the soup for good; and the hashed soups of Life censuses,
// 16 x 16 cells from the SHA-256 digest of the soup's name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "patterns/cell_image.h"
#include "patterns/placement.h"

namespace tablife {

// "random:DENSITY[:SEED]": DENSITY from 0 to 1, SEED a decimal number.
struct RandomSoup {
  double density = 0;
  bool hasSeed = false;
  uint64_t seed = 0;
};
bool IsRandomSoup(std::string_view input);
bool ParseRandomSoup(std::string_view input, RandomSoup* soup, std::string* error);

// Every cell of the world rows (of all 480 rows with allowHalo) live with
// probability `density`, from a SplitMix generator seeded with `seed`: the
// same seed gives the same soup on every machine.
Plane RandomPlane(double density, uint64_t seed, bool allowHalo);

// The plane of `soup`, and the seed it was made from: its own, or for a soup
// without one a random seed, drawn here. A soup once seen must be one that
// can be made again, so the caller tells a drawn seed (DrawnSeedNote).
struct Soup {
  Plane plane;
  uint64_t seed = 0;
  bool seedDrawn = false;
};
Soup SoupPlane(RandomSoup soup, bool allowHalo);

// "random soup with seed SEED (random:DENSITY:SEED makes it again)", for the
// soup `input` ("random:DENSITY") that got the drawn seed `seed`.
std::string DrawnSeedNote(std::string_view input, uint64_t seed);

}  // namespace tablife

namespace tablife {

// Hashed soups, as apgsearch makes its C1 soups: the SHA-256 digest of a
// soup's name (ROOT followed by its decimal index, e.g. "k_abc123" and 45 as
// "k_abc12345") gives the 256 cells of a 16 x 16 square. Row y is digest
// bytes 2y and 2y + 1 as one 16-bit number, byte 2y high; column x is its
// bit x, the lowest bit leftmost.
inline constexpr int HashedSoupSide = 16;
using Sha256Digest = std::array<uint8_t, 32>;
Sha256Digest Sha256(std::string_view bytes);
std::string HexOf(const Sha256Digest& digest);
std::string SoupName(std::string_view root, uint64_t index);
// The 16 x 16 cells (row by row, 1 = live) of the soup named `name`.
std::array<uint8_t, HashedSoupSide * HashedSoupSide> HashedSoupCells(std::string_view name);
// The soup's cells as a picture whose top-left cell Golly puts at (-8, -8),
// so that it sits in the middle of the world.
CellImage HashedSoupImage(std::string_view name);

// "soup:ID": ID a soup's whole name ("soup:k_abc12345"), or "soup:ROOT:INDEX"
// for ROOT followed by the decimal INDEX ("soup:k_abc123:45", the same soup).
bool IsHashedSoup(std::string_view input);
bool ParseHashedSoup(std::string_view input, std::string* name, std::string* error);

}  // namespace tablife
