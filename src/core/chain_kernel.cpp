#include "core/chain_kernel.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/display_plane.h"
#include "core/cpu_features.h"
#include "core/reference_step.h"
#include "core/table_kernel.h"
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

constexpr int First = RowBytes;                          // row 1, byte 0
constexpr int Last = (LastWorldRow + 1) * RowBytes - 1;  // row 478, byte 79
// Every world position and one more, centred on the first byte of row 479,
// whose carry is the last cell of row 478.
constexpr int Positions = Last + 2 - First;
constexpr int Words = (Positions + 63) / 64;

inline unsigned RowWord(const uint8_t* grid, int offset) { return (unsigned(grid[offset - 1]) << 8) | grid[offset]; }

// Bit k: whether position `first` + k has a window that is not empty, and
// bit 0 of plane byte `first` + k - 1 (the carry that position leaves, in
// a plane where every position was computed). Reads 64 bytes from each of
// grid rows before and after.
#if defined(__SSE2__)
inline void Masks(const uint8_t* grid, const uint8_t* plane, int first, uint64_t& computed, uint64_t& carried) {
  computed = carried = 0;
  for (int k = 0; k < 64; k += 16) {
    const uint8_t* p = grid + first + k;
    auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    const __m128i column = _mm_or_si128(_mm_or_si128(load(p - RowBytes), load(p)), load(p + RowBytes));
    const __m128i before = _mm_or_si128(_mm_or_si128(load(p - RowBytes - 1), load(p - 1)), load(p + RowBytes - 1));
    const __m128i empty = _mm_cmpeq_epi8(_mm_or_si128(column, before), _mm_setzero_si128());
    computed |= uint64_t(~unsigned(_mm_movemask_epi8(empty)) & 0xFFFFu) << k;
    carried |= uint64_t(unsigned(_mm_movemask_epi8(_mm_slli_epi16(load(plane + first + k - 1), 7)))) << k;
  }
}
#else
inline void Masks(const uint8_t* grid, const uint8_t* plane, int first, uint64_t& computed, uint64_t& carried) {
  computed = carried = 0;
  for (int k = 0; k < 64; ++k) {
    const int p = first + k;
    const bool any = (RowWord(grid, p - RowBytes) | RowWord(grid, p) | RowWord(grid, p + RowBytes)) != 0;
    computed |= uint64_t(any) << k;
    carried |= uint64_t(plane[p - 1] & 1u) << k;
  }
}
#endif

class ChainKernel final : public Kernel {
 public:
  ChainKernel(const uint8_t* table, int threads)
      : table_(table), unit_(CpuHas(CpuNeed::Avx2) ? table_body::UnitAvx2 : table_body::UnitBaseline), team_(threads) {
    emptyCarry_ = (CombineEntries(table[0], table[0], table[0]) >> 8) != 0;
  }
  const char* Name() const override { return "chain"; }

  void Step(uint8_t* grid, uint8_t* plane) override {
    RefreshHalo(grid);
    // Every position computed, as the table kernel computes them: each
    // plane byte then holds its own position's byte and, in its last cell,
    // the carry of the position after it.
    const uint8_t lastOfRow0 = plane[First - 1];
    grid_ = grid;
    plane_ = plane;
    team_.Run(
        [](void* self, int first, int end) {
          auto* k = static_cast<ChainKernel*>(self);
          for (int r = first; r < end; ++r) k->unit_(k->table_, k->grid_, k->plane_, r);
        },
        this);
    // Which positions are computed in truth, and their carries.
    for (int w = 0; w < Words; ++w) Masks(grid, plane, First + 64 * w, computed_[w], carried_[w]);
    {
      // The first position's carry went into row 0's last cell, which was
      // not clear before.
      const unsigned top = RowWord(grid, First - RowBytes), mid = RowWord(grid, First),
                     bot = RowWord(grid, First + RowBytes);
      const unsigned combined = CombineEntries(table_[WindowIndex(top, mid, bot, 6)],
                                               table_[WindowIndex(top, mid, bot, 3)],
                                               table_[WindowIndex(top, mid, bot, 0)]);
      carried_[0] = (carried_[0] & ~1ull) | (combined >> 8);
    }
    bool before = false;  // the step starts without a carry
    for (int w = 0; w < Words; ++w) {
      carries_[w] = chain::Carries(computed_[w], carried_[w], emptyCarry_, before);
      before = carries_[w] >> 63;
    }
    plane[First - 1] = static_cast<uint8_t>(lastOfRow0 | (carries_[0] & 1u));
    // Where a position is not computed (its window is empty and no carry
    // came in; its byte is 0 in both buffers), or the carry it gets from the
    // next position is not the one the table gave: that byte again.
    for (int w = 0; w < Words; ++w) {
      const uint64_t next = w + 1 < Words ? carries_[w + 1] & 1u : 0, nextGiven = w + 1 < Words ? carried_[w + 1] & 1u : 0;
      const uint64_t live = computed_[w] | (carries_[w] << 1) | (w > 0 ? carries_[w - 1] >> 63 : 0);
      const uint64_t carryIn = (carries_[w] >> 1) | (next << 63);  // bit k: the carry of position k + 1
      const uint64_t given = (carried_[w] >> 1) | (nextGiven << 63);
      const int count = std::min(64, Positions - 1 - 64 * w);  // the extra position has no byte
      const uint64_t valid = count >= 64 ? ~0ull : (1ull << count) - 1;
      for (uint64_t fix = (~live | (carryIn ^ given)) & valid; fix; fix &= fix - 1) {
        const int k = __builtin_ctzll(fix);
        uint8_t& byte = plane[First + 64 * w + k];
        byte = static_cast<uint8_t>((((live >> k) & 1u) ? byte & 0xFEu : 0u) | ((carryIn >> k) & 1u));
      }
    }
    ReadPlane(plane, grid);
  }

 private:
  const uint8_t* table_;
  void (*unit_)(const uint8_t* table, const uint8_t* grid, uint8_t* plane, int r);
  RowTeam team_;
  bool emptyCarry_ = false;
  uint64_t computed_[Words] = {}, carried_[Words] = {}, carries_[Words] = {};
};

}  // namespace

std::unique_ptr<Kernel> MakeChainKernel(const uint8_t* table, int threads) {
  return std::make_unique<ChainKernel>(table, threads);
}

}  // namespace tablife
