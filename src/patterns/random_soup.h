// Random soups: every cell of the world live with one probability, from a
// seed that names the soup for good.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
