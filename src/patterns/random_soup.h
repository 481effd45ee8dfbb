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

// The plane of `soup`, as `input` asked for it; a soup without a seed gets a
// random one, said on standard error with how to make the soup again.
Plane SoupPlane(RandomSoup soup, std::string_view input, bool allowHalo);

}  // namespace tablife
