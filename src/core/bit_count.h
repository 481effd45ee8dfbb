// Counting set bits without a call. The build targets baseline x86-64, which
// has no popcnt instruction, so __builtin_popcount becomes a call into the
// compiler's library: a few nanoseconds each, which the tile bookkeeping of
// a settled world and a table's classification (295,000 counts) notice.
#pragma once

#include <cstdint>

namespace tablife {

inline constexpr int CountBits(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ull);
  v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((v * 0x0101010101010101ull) >> 56);
}

}  // namespace tablife
