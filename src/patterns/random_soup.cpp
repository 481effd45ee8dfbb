/*
 * Turns the inputs "random:DENSITY[:SEED]" and "soup:ID" into cells. For the first,
 * ParseRandomSoup checks the text, SoupPlane settles the seed and RandomPlane draws the plane from
 * it; DrawnSeedNote then words the input that repeats a drawn seed. For the second,
 * ParseHashedSoup gives a name, whose digest HashedSoupCells unpacks bit by bit and
 * HashedSoupImage wraps as a picture. Both parsers cut off a prefix of fixed length without
 * looking at it, so IsRandomSoup or IsHashedSoup must have said yes first.
 */
#include "patterns/random_soup.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#ifndef __EMSCRIPTEN__
#include <openssl/sha.h>
#endif

#include "core/splitmix.h"
#include "core/world.h"
#include "io/shown_value.h"

namespace tablife {

bool IsRandomSoup(std::string_view input) { return input.rfind("random:", 0) == 0; }

namespace {

// A decimal number as people write one, "0.35", ".5", "-0.5", "1e-3": an
// optional sign, digits with an optional fraction, an optional exponent. Not
// the hexadecimal, "inf" or "nan" that strtod would also take.
bool IsDecimal(std::string_view s) {
  size_t i = 0;
  // Moves i past a run of digits and returns how many there were, so that 0 tells a missing part.
  const auto digits = [&] {
    const size_t start = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    return i - start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

}  // namespace

bool ParseRandomSoup(std::string_view input, RandomSoup* soup, std::string* error) {
  const std::string rest(input.substr(7));
  // Without a second ':' this is npos, and substr then takes the whole rest as the density. In
  // "0.35:7:8" the seed is "7:8", which the digit test below refuses.
  const size_t colon = rest.find(':');
  const std::string density = rest.substr(0, colon);
  const auto bad = [&](const std::string& what) {
    std::string message = "'";
    message += ShownValue(input) + "': " + what + "; write random:DENSITY[:SEED], e.g. random:0.35:7";
    if (error) *error = message;
    return false;
  };
  if (density.empty()) return bad("no density");
  if (!IsDecimal(density)) return bad("the density '" + ShownValue(density) + "' is not a number");
  // Beyond the range of a double it is still a number, and out of range.
  const double value = std::strtod(density.c_str(), nullptr);
  if (!(value >= 0 && value <= 1)) return bad("the density " + ShownValue(density) + " is not between 0 and 1");
  // Written before the seed is checked, so the contents of *soup count only when true is returned.
  soup->density = value;
  soup->hasSeed = false;
  if (colon != std::string::npos) {
    const std::string seed = rest.substr(colon + 1);
    if (seed.empty()) return bad("no seed after the second ':'");
    // A lone "-" is not taken as a sign, so it fails as no whole number, while "-5" gets the
    // message about negative seeds.
    const bool negative = seed[0] == '-' && seed.size() > 1;
    if (seed.find_first_not_of("0123456789", negative ? 1 : 0) != std::string::npos) {
      return bad("the seed '" + ShownValue(seed) + "' is not a whole number");
    }
    const std::string range = "seeds run from 0 to " + std::to_string(UINT64_MAX);
    if (negative) return bad("the seed " + ShownValue(seed) + " is negative; " + range);
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good seed.
    errno = 0;
    soup->seed = std::strtoull(seed.c_str(), nullptr, 10);
    if (errno != 0) return bad("the seed " + ShownValue(seed) + " is too large; " + range);
    soup->hasSeed = true;
  }
  return true;
}

Plane RandomPlane(double density, uint64_t seed, bool allowHalo) {
  Plane plane = EmptyPlane();
  SplitMix random(seed);
  const int first = allowHalo ? 0 : FirstWorldRow;
  const int last = allowHalo ? GridRows - 1 : LastWorldRow;
  // One number is drawn per cell, live or dead, row by row from the left: this order is part of
  // what a seed means. With allowHalo the first draw falls on row 0 instead of FirstWorldRow, so
  // the same seed then gives another world.
  for (int y = first; y <= last; ++y) {
    for (int x = 0; x < WorldColumns; ++x) {
      // The top 53 bits as a fraction in [0, 1).
      const double u = double(random.Next() >> 11) * 0x1.0p-53;
      // As u stays below 1, density 0 sets no cell and density 1 sets them all. The leftmost cell
      // of a byte is its top bit: x = 10 is byte 1, mask 0x20.
      if (u < density) plane[size_t(y) * RowBytes + size_t(x) / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
  }
  return plane;
}

Soup SoupPlane(RandomSoup soup, bool allowHalo) {
  Soup made;
  made.seedDrawn = !soup.hasSeed;
  // random_device gives 32 bits a call, so two calls fill the 64-bit seed. The seed is kept in
  // `made` for the caller to report.
  made.seed = soup.hasSeed ? soup.seed : (uint64_t(std::random_device{}()) << 32) | std::random_device{}();
  made.plane = RandomPlane(soup.density, made.seed, allowHalo);
  return made;
}

std::string DrawnSeedNote(std::string_view input, uint64_t seed) {
  const std::string digits = std::to_string(seed);
  // The input is whole: a soup ParseRandomSoup took is "random:" and a number.
  return "random soup with seed " + digits + " (" + std::string(input) + ":" + digits + " makes it again)";
}

}  // namespace tablife

namespace tablife {

// The web build has no libcrypto, and no hashed soups.
#ifndef __EMSCRIPTEN__
Sha256Digest Sha256(std::string_view bytes) {
  Sha256Digest digest{};
  ::SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  return digest;
}
#endif

std::string HexOf(const Sha256Digest& digest) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string hex;
  for (const uint8_t byte : digest) {
    // High half first, so byte 0x3A becomes "3a" and a digest gives 64 characters.
    hex += Digits[byte >> 4];
    hex += Digits[byte & 15];
  }
  return hex;
}

std::string SoupName(std::string_view root, uint64_t index) { return std::string(root) + std::to_string(index); }

#ifndef __EMSCRIPTEN__
std::array<uint8_t, HashedSoupSide * HashedSoupSide> HashedSoupCells(std::string_view name) {
  const Sha256Digest digest = Sha256(name);
  std::array<uint8_t, HashedSoupSide * HashedSoupSide> cells{};
  for (int y = 0; y < HashedSoupSide; ++y) {
    // Bytes 0x80 0x01 make row 0x8001, whose bits 0 and 15 are set: the leftmost and the rightmost
    // cell live.
    const unsigned row = (unsigned(digest[size_t(2 * y)]) << 8) | digest[size_t(2 * y + 1)];
    for (int x = 0; x < HashedSoupSide; ++x) cells[size_t(y * HashedSoupSide + x)] = (row >> x) & 1;
  }
  return cells;
}

CellImage HashedSoupImage(std::string_view name) {
  const auto cells = HashedSoupCells(name);
  CellImage image;
  image.width = image.height = HashedSoupSide;
  image.cells.assign(cells.begin(), cells.end());
  image.format = "hashed soup";
  image.gollyTopLeft = GollyPoint{-HashedSoupSide / 2, -HashedSoupSide / 2};
  return image;
}
#endif

bool IsHashedSoup(std::string_view input) { return input.rfind("soup:", 0) == 0; }

bool ParseHashedSoup(std::string_view input, std::string* name, std::string* error) {
  std::string_view id = input.substr(5);
  if (id.empty()) {
    if (error) *error = "'soup:' names no soup; write soup:ID (e.g. soup:k_abc12345) or soup:ROOT:INDEX";
    return false;
  }
  // ROOT:INDEX, when what follows the last ':' is a decimal number: the
  // soup's name is the two run together.
  const size_t colon = id.rfind(':');
  // "k_abc123:45" becomes "k_abc12345". With nothing or a non-digit after the last ':', as in "k:"
  // or "a:b", the colon stays part of the name.
  if (colon != std::string_view::npos && colon + 1 < id.size() &&
      id.find_first_not_of("0123456789", colon + 1) == std::string_view::npos) {
    *name = std::string(id.substr(0, colon)) + std::string(id.substr(colon + 1));
  } else {
    *name = std::string(id);
  }
  return true;
}

}  // namespace tablife
