#include "core/table_kernel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "core/world.h"

namespace tablife {

namespace {

// With entry 0 = 0 every byte position's result (new byte and carry) depends
// on the old grid alone: the carry of position p only completes the byte at
// p - 1. So a row's plane bytes are the row's own positions plus the carry of
// the first position of the next row, and rows can be computed in any order
// and on any thread.
//
// Row unit r (rows 1 to 478) computes positions 80 r to 80 r + 80 and writes
// plane row r; position 80 r + 80 (the first byte of the next row, or for row
// 478 the first byte of the bottom halo row) only for its carry. Its inputs
// are rows r - 1 to r + 1, the byte before row r - 1 and the first byte of
// row r + 2; when they are all empty every position gives 0 and the unit is
// passed over.

using U8x8 = uint8_t __attribute__((vector_size(8)));
using U16x8 = uint16_t __attribute__((vector_size(16)));

constexpr int UnitPositions = RowBytes + 1;
constexpr int IndexBlock = 8;
constexpr int IndexSlots = (UnitPositions + IndexBlock - 1) / IndexBlock * IndexBlock;  // 88

inline U16x8 Widen(const uint8_t* p) {
  U8x8 b;
  std::memcpy(&b, p, sizeof b);
  return __builtin_convertvector(b, U16x8);
}

// The row words of 8 byte positions: the byte before in the high byte.
inline U16x8 RowWords(const uint8_t* p) { return (Widen(p - 1) << 8) | Widen(p); }

inline U16x8 Window(U16x8 top, U16x8 mid, U16x8 bot, int shift) {
  const U16x8 five = U16x8{} + 31;
  return ((top >> shift) & five) | (((mid >> shift) & five) << 5) | (((bot >> shift) & five) << 10);
}

bool RowEmpty(const uint8_t* row) {
  uint64_t any = 0;
  for (int w = 0; w < RowBytes / 8; ++w) {
    uint64_t v;
    std::memcpy(&v, row + 8 * w, 8);
    any |= v;
  }
  return any == 0;
}

// Positions 80 r .. 80 r + 80 into plane row r; for row 1 also the carry of
// position 80 into the last cell of row 0.
void ComputeUnit(const uint8_t* table, const uint8_t* grid, uint8_t* plane, int r) {
  alignas(32) uint16_t left[IndexSlots], middle[IndexSlots], right[IndexSlots];
  const int first = r * RowBytes;
  for (int j = 0; j < IndexSlots; j += IndexBlock) {
    const uint8_t* p = grid + first + j;
    const U16x8 top = RowWords(p - RowBytes), mid = RowWords(p), bot = RowWords(p + RowBytes);
    const U16x8 l = Window(top, mid, bot, 6), m = Window(top, mid, bot, 3), rr = Window(top, mid, bot, 0);
    std::memcpy(left + j, &l, sizeof l);
    std::memcpy(middle + j, &m, sizeof m);
    std::memcpy(right + j, &rr, sizeof rr);
  }
  // u = (a << 7) | (m << 4) | (r << 1): the new byte in bits 1 to 7, the new
  // carry in bit 8 (the combination of the three entries).
  auto combined = [&](int j) {
    return (unsigned(table[left[j]]) << 7) | (unsigned(table[middle[j]]) << 4) | (unsigned(table[right[j]]) << 1);
  };
  unsigned previous = combined(0);
  if (r == 1) plane[RowBytes - 1] = static_cast<uint8_t>(plane[RowBytes - 1] | ((previous >> 8) & 1u));
  uint8_t* out = plane + first;
  for (int j = 1; j < UnitPositions; ++j) {
    const unsigned u = combined(j);
    out[j - 1] = static_cast<uint8_t>((previous & 0xFEu) | ((u >> 8) & 1u));
    previous = u;
  }
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

class TableKernel final : public Kernel {
 public:
  TableKernel(const uint8_t* table, int threads) : table_(table), threads_(std::max(1, threads)) {}
  ~TableKernel() override { StopPool(); }
  const char* Name() const override { return "table"; }

  void Step(uint8_t* grid, uint8_t* plane) override {
    RefreshHalo(grid);
    bool empty[GridRows];
    for (int r = 0; r < GridRows; ++r) empty[r] = RowEmpty(grid + r * RowBytes);
    active_.clear();
    for (int r = 1; r <= WorldRows; ++r) {
      const bool quiet = empty[r - 1] && empty[r] && empty[r + 1] && grid[r * RowBytes - RowBytes - 1] == 0 &&
                         grid[(r + 2) * RowBytes] == 0;
      if (!quiet) active_.push_back(r);
    }
    grid_ = grid;
    plane_ = plane;
    const int count = static_cast<int>(active_.size());
    // A part of fewer rows than this costs more to hand over than it saves.
    constexpr int MinRowsPerPart = 24;
    parts_ = std::clamp(count / MinRowsPerPart, 1, threads_);
    if (parts_ == 1) {
      RunPart(0);
    } else {
      StartPool();
      computed_.store(0, std::memory_order_relaxed);
      finished_.store(0, std::memory_order_relaxed);
      epoch_.fetch_add(1, std::memory_order_release);
      epoch_.notify_all();
      RunPart(0);
      while (finished_.load(std::memory_order_acquire) != parts_) CpuRelax();
    }
    // The halo rows of the grid take the plane's; the plane's rows 0 and 479
    // are never recomputed.
    std::memcpy(grid, plane, RowBytes);
    std::memcpy(grid + 479 * RowBytes, plane + 479 * RowBytes, RowBytes);
  }

 private:
  // Part i of parts_: its share of the active rows, computed into the plane,
  // then (once every part has read the grid) copied back over the grid.
  void RunPart(int part) {
    const size_t count = active_.size();
    const size_t begin = count * size_t(part) / size_t(parts_), end = count * size_t(part + 1) / size_t(parts_);
    for (size_t i = begin; i < end; ++i) ComputeUnit(table_, grid_, plane_, active_[i]);
    if (parts_ > 1) {
      computed_.fetch_add(1, std::memory_order_acq_rel);
      while (computed_.load(std::memory_order_acquire) != parts_) CpuRelax();
    }
    for (size_t i = begin; i < end; ++i) {
      const int offset = active_[i] * RowBytes;
      std::memcpy(grid_ + offset, plane_ + offset, RowBytes);
    }
    if (parts_ > 1) finished_.fetch_add(1, std::memory_order_acq_rel);
  }

  void StartPool() {
    if (!workers_.empty()) return;
    for (int i = 1; i < threads_; ++i) workers_.emplace_back([this, i] { Work(i); });
  }

  void StopPool() {
    if (workers_.empty()) return;
    stop_.store(true, std::memory_order_release);
    epoch_.fetch_add(1, std::memory_order_release);
    epoch_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }

  void Work(int part) {
    uint32_t seen = 0;
    for (;;) {
      // Spin a little (generations follow each other closely), then sleep.
      for (int spin = 0; spin < 20000 && epoch_.load(std::memory_order_acquire) == seen; ++spin) CpuRelax();
      epoch_.wait(seen, std::memory_order_acquire);
      seen = epoch_.load(std::memory_order_acquire);
      if (stop_.load(std::memory_order_acquire)) return;
      if (part < parts_) RunPart(part);
    }
  }

  const uint8_t* table_;
  const int threads_;
  std::vector<int> active_;
  uint8_t* grid_ = nullptr;
  uint8_t* plane_ = nullptr;
  int parts_ = 1;
  std::vector<std::thread> workers_;
  std::atomic<uint32_t> epoch_{0};
  std::atomic<int> computed_{0};
  std::atomic<int> finished_{0};
  std::atomic<bool> stop_{false};
};

}  // namespace

int AvailableCores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

std::unique_ptr<Kernel> MakeTableKernel(const uint8_t* table, int threads) {
  return std::make_unique<TableKernel>(table, threads > 0 ? threads : AvailableCores());
}

}  // namespace tablife
