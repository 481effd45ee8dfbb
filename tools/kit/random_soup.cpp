/*
 * Turns a random:DENSITY[:SEED] argument into numbers, and a density and seed into a plane of
 * cells. The parser relies on the prefix test having passed. It leaves a missing seed to its
 * caller, since the generator needs one.
 */
#include "random_soup.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/splitmix.h"
#include "core/world.h"
#include "formats/reader_support.h"

namespace tablife::kit {

using detail::Fail;

bool IsRandomSoup(std::string_view input) { return input.rfind("random:", 0) == 0; }

bool ParseRandomSoup(std::string_view input, RandomSoup* soup, std::string* error) {
  // Skips the 7 characters of "random:"; a shorter input would make substr throw.
  const std::string rest(input.substr(7));
  const size_t colon = rest.find(':');
  const std::string density = rest.substr(0, colon);
  const auto bad = [&](const std::string& what) {
    return Fail(error, std::string("'").append(input) + "': " + what + "; write random:DENSITY[:SEED], e.g. random:0.35:7");
  };
  if (density.empty()) return bad("no density");
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(density.c_str(), &end);
  // The first character must be a digit because strtod also takes blanks, signs, "inf" and "nan";
  // so ".5" is refused and "0.5" read.
  if (*end != '\0' || errno != 0 || !std::isfinite(value) || !std::isdigit(static_cast<unsigned char>(density[0]))) {
    return bad("the density '" + density + "' is not a number");
  }
  if (value < 0 || value > 1) return bad("the density must lie between 0 and 1");
  soup->density = value;
  soup->hasSeed = false;
  if (colon != std::string::npos) {
    const std::string seed = rest.substr(colon + 1);
    // Digits only, since strtoull would wrap "-1" to a huge seed.
    if (seed.empty() || seed.find_first_not_of("0123456789") != std::string::npos) {
      return bad("the seed '" + seed + "' is not a whole number");
    }
    errno = 0;
    soup->seed = std::strtoull(seed.c_str(), nullptr, 10);
    if (errno != 0) return bad("the seed '" + seed + "' is too large");
    soup->hasSeed = true;
  }
  return true;
}

// Each cell takes one draw, row by row, so changing the loop order or `allowHalo` gives the same
// seed another picture.
Plane RandomPlane(double density, uint64_t seed, bool allowHalo) {
  Plane plane = EmptyPlane();
  SplitMix random(seed);
  const int first = allowHalo ? 0 : FirstWorldRow;
  const int last = allowHalo ? GridRows - 1 : LastWorldRow;
  for (int y = first; y <= last; ++y) {
    for (int x = 0; x < WorldColumns; ++x) {
      // The top 53 bits as a fraction in [0, 1).
      const double u = double(random.Next() >> 11) * 0x1.0p-53;
      // The leftmost cell is the high bit: x = 10 sets 0x20 in byte 1 of its row.
      if (u < density) plane[size_t(y) * RowBytes + size_t(x) / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
  }
  return plane;
}

}  // namespace tablife::kit
