#include "core/chain_kernel.h"

#include <cstring>
#include <vector>

#include "core/display_plane.h"
#include "core/reference_step.h"
#include "core/world.h"

namespace tablife {

namespace chain {

uint64_t Carries(uint64_t computed, uint64_t carried, bool empty, bool before) {
  const uint64_t set = computed & carried;
  if (!empty) return set;  // an empty position never leaves a carry
  // An empty position passes on the carry of the one before it: each bit is
  // that of the last computed position at or before it (or `before`). The
  // positions that pass on or set, W, form runs; a run keeps 0 up to its
  // first setting position when it starts without a carry. Those leading
  // pass-on bits are cleared by adding the run's start to them.
  const uint64_t pass = ~computed;
  const uint64_t w = pass | set;
  const uint64_t starts = w & ~((w << 1) | uint64_t(before));
  const uint64_t leading = pass & ~(pass + (starts & pass));
  return w & ~leading;
}

}  // namespace chain

namespace {

constexpr int First = RowBytes;                // row 1, byte 0
constexpr int Last = (LastWorldRow + 1) * RowBytes - 1;  // row 478, byte 79
// Every world position and one more, centred on the first byte of row 479,
// whose carry is the last cell of row 478.
constexpr int Positions = Last + 2 - First;
constexpr int Words = (Positions + 63) / 64;

inline unsigned RowWord(const uint8_t* grid, int offset) { return (unsigned(grid[offset - 1]) << 8) | grid[offset]; }

class ChainKernel final : public Kernel {
 public:
  explicit ChainKernel(const uint8_t* table) : table_(table), bytes_(Words * 64), computed_(Words), carried_(Words) {
    const unsigned zero = CombineEntries(table[0], table[0], table[0]);
    emptyCarry_ = (zero >> 8) != 0;
  }
  const char* Name() const override { return "chain"; }

  void Step(uint8_t* grid, uint8_t* plane) override {
    RefreshHalo(grid);
    LookUp(grid);
    // The carry of each position, word by word.
    bool before = false;  // the step starts without a carry
    for (int w = 0; w < Words; ++w) {
      carries_[w] = chain::Carries(computed_[w], carried_[w], emptyCarry_, before);
      before = carries_[w] >> 63;
    }
    auto carry = [&](int i) { return unsigned(carries_[i >> 6] >> (i & 63)) & 1u; };
    // A position is computed when its window is not empty or the one before
    // left a carry; it writes its byte, and the carry of the next position
    // sets that byte's last cell. The first position's carry goes into the
    // last cell of row 0, which nothing clears.
    plane[First - 1] = static_cast<uint8_t>(plane[First - 1] | carry(0));
    for (int i = 0; i + 1 < Positions; ++i) {
      const bool computed = ((computed_[i >> 6] >> (i & 63)) & 1u) || (i > 0 && carry(i - 1));
      // An uncomputed position's window is empty, its byte 0 in both buffers.
      plane[First + i] = static_cast<uint8_t>((computed ? bytes_[size_t(i)] : 0u) | carry(i + 1));
    }
    ReadPlane(plane, grid);
  }

 private:
  // Every position's byte and carry as if it were computed, and whether its
  // window is empty.
  void LookUp(const uint8_t* grid) {
    std::memset(computed_.data(), 0, Words * sizeof(uint64_t));
    std::memset(carried_.data(), 0, Words * sizeof(uint64_t));
    for (int i = 0; i < Positions; ++i) {
      const int p = First + i;
      const unsigned top = RowWord(grid, p - RowBytes), mid = RowWord(grid, p), bot = RowWord(grid, p + RowBytes);
      const unsigned combined = CombineEntries(table_[WindowIndex(top, mid, bot, 6)],
                                               table_[WindowIndex(top, mid, bot, 3)],
                                               table_[WindowIndex(top, mid, bot, 0)]);
      bytes_[size_t(i)] = static_cast<uint8_t>(combined);
      computed_[i >> 6] |= uint64_t((top | mid | bot) != 0) << (i & 63);
      carried_[i >> 6] |= uint64_t(combined >> 8) << (i & 63);
    }
  }

  const uint8_t* table_;
  bool emptyCarry_ = false;
  std::vector<uint8_t> bytes_;
  std::vector<uint64_t> computed_, carried_;
  uint64_t carries_[Words] = {};
};

}  // namespace

std::unique_ptr<Kernel> MakeChainKernel(const uint8_t* table) { return std::make_unique<ChainKernel>(table); }

}  // namespace tablife
