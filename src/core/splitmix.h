// SplitMix64: a small generator that gives the same numbers on every machine,
// so that a seed names one soup, one random table or one test world for good.
// The kit, the tests, the benchmarks and the fuzz targets all draw from it.
#pragma once

#include <cstdint>

namespace tablife {

class SplitMix {
 public:
  explicit constexpr SplitMix(uint64_t seed) : state_(seed) {}
  constexpr uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  constexpr uint64_t operator()() { return Next(); }

 private:
  uint64_t state_;
};

}  // namespace tablife
