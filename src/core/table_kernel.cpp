#include "core/table_kernel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

// Spins for a while (generations follow each other within microseconds, and
// waking a sleeping thread costs about as much as a generation); returns
// whether `word` changed from `old` meanwhile.
template <class T>
bool SpinForChange(const std::atomic<T>& word, T old) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
  for (int spin = 1;; ++spin) {
    if (word.load(std::memory_order_acquire) != old) return true;
    CpuRelax();
    if (spin % 64 == 0 && std::chrono::steady_clock::now() > until) return false;
  }
}

constexpr int MaxParts = 64;

class TableKernel final : public Kernel {
 public:
  TableKernel(const uint8_t* table, int threads) : table_(table), threads_(std::clamp(threads, 1, MaxParts)) {
    for (auto& c : partState_) c.store(0, std::memory_order_relaxed);
  }
  ~TableKernel() override { StopPool(); }
  const char* Name() const override { return "table"; }

  void Step(uint8_t* grid, uint8_t* plane) override {
    RefreshHalo(grid);
    grid_ = grid;
    plane_ = plane;
    // How many threads pay is judged from the previous generation's live area
    // (each part finds its own active rows, so the guess never changes the
    // result). A part of fewer rows than this costs more to hand over than it
    // saves.
    constexpr int MinRowsPerPart = 24;
    parts_ = std::clamp(lastActive_ / MinRowsPerPart, 1, threads_);
    activeCount_.store(0, std::memory_order_relaxed);
    if (parts_ == 1) {
      RunPart(0);
    } else {
      StartPool();
      done_.store(0, std::memory_order_relaxed);
      const uint32_t epoch = epoch_.load(std::memory_order_relaxed) + 1;
      for (int part = 0; part < parts_; ++part) partState_[part].store(uint64_t(epoch) << 1, std::memory_order_relaxed);
      epoch_.store(epoch);
      WakeSleepers();
      // Part 0 here, then every part no worker has taken up yet (a worker may
      // be asleep or without a processor of its own).
      for (int part = 0; part < parts_; ++part)
        if (Claim(part, epoch)) RunPart(part);
      for (int done = done_.load(std::memory_order_acquire); done != parts_; done = done_.load(std::memory_order_acquire))
        if (!SpinForChange(done_, done)) std::this_thread::yield();
      // The rows beside the parts' boundaries, which a neighbouring part read.
      for (int part = 0; part < parts_; ++part) {
        const auto [first, end] = Rows(part);
        for (int r = first; r < end; ++r)
          if (active_[r] && !Inner(r, first, end)) CopyBack(r);
      }
    }
    lastActive_ = activeCount_.load(std::memory_order_relaxed);
    // The halo rows of the grid take the plane's; the plane's rows 0 and 479
    // are never recomputed.
    std::memcpy(grid, plane, RowBytes);
    std::memcpy(grid + 479 * RowBytes, plane + 479 * RowBytes, RowBytes);
  }

 private:
  // The row units of part i: rows first to end - 1.
  std::pair<int, int> Rows(int part) const {
    return {1 + WorldRows * part / parts_, 1 + WorldRows * (part + 1) / parts_};
  }

  // Whether row r of a part's rows is read by no other part: a unit reads the
  // rows up to two above and below it.
  static bool Inner(int r, int first, int end) { return r >= first + 2 && r + 2 < end; }

  void CopyBack(int row) { std::memcpy(grid_ + row * RowBytes, plane_ + row * RowBytes, RowBytes); }

  // Part `part` of generation `epoch` for the caller, unless another thread
  // has it or the part is not open in that generation. A worker that wakes
  // late for an earlier generation gets nothing.
  bool Claim(int part, uint32_t epoch) {
    uint64_t open = uint64_t(epoch) << 1;
    return partState_[part].compare_exchange_strong(open, open | 1, std::memory_order_acq_rel);
  }

  // Part i of parts_: its rows into the plane where their neighbourhood is
  // not empty, and back into the grid those of them that no other part reads.
  void RunPart(int part) {
    const auto [first, end] = Rows(part);
    bool empty[GridRows];
    for (int r = first - 1; r <= end; ++r) empty[r] = RowEmpty(grid_ + r * RowBytes);
    int count = 0;
    for (int r = first; r < end; ++r) {
      const bool quiet = empty[r - 1] && empty[r] && empty[r + 1] && grid_[r * RowBytes - RowBytes - 1] == 0 &&
                         grid_[(r + 2) * RowBytes] == 0;
      active_[r] = !quiet;
      if (quiet) continue;
      ++count;
      ComputeUnit(table_, grid_, plane_, r);
    }
    activeCount_.fetch_add(count, std::memory_order_relaxed);
    for (int r = first; r < end; ++r)
      if (active_[r] && (parts_ == 1 || Inner(r, first, end))) CopyBack(r);
    if (parts_ > 1) done_.fetch_add(1, std::memory_order_acq_rel);
  }

  void StartPool() {
    if (!workers_.empty()) return;
    // Each worker starts from the epoch of now, so that a stop that comes
    // before the worker first looks is still a change it sees.
    const uint32_t epoch = epoch_.load();
    for (int i = 1; i < threads_; ++i) workers_.emplace_back([this, i, epoch] { Work(i, epoch); });
  }

  void StopPool() {
    if (workers_.empty()) return;
    stop_.store(true);
    epoch_.fetch_add(1);
    WakeSleepers();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }

  // After a new epoch is stored: wakes the workers that gave up spinning.
  void WakeSleepers() {
    if (sleepers_.load() == 0) return;
    { std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_all();
  }

  void Work(int part, uint32_t seen) {
    for (;;) {
      if (!SpinForChange(epoch_, seen)) {
        std::unique_lock<std::mutex> lock(mutex_);
        sleepers_.fetch_add(1);
        while (epoch_.load() == seen && !stop_.load()) wake_.wait(lock);
        sleepers_.fetch_sub(1);
      }
      seen = epoch_.load(std::memory_order_acquire);
      if (stop_.load(std::memory_order_acquire)) return;
      if (Claim(part, seen)) RunPart(part);
    }
  }

  const uint8_t* table_;
  const int threads_;
  bool active_[GridRows] = {};  // per row unit, this generation: computed
  int lastActive_ = WorldRows;  // row units computed in the previous generation
  std::atomic<int> activeCount_{0};
  uint8_t* grid_ = nullptr;
  uint8_t* plane_ = nullptr;
  int parts_ = 1;
  std::vector<std::thread> workers_;
  std::atomic<uint32_t> epoch_{0};
  // Per part: the generation it was last opened in, shifted left by one, and
  // in bit 0 whether a thread has taken it up.
  std::atomic<uint64_t> partState_[MaxParts];
  std::atomic<int> done_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // with wake_: sleep for workers that spun in vain
  std::condition_variable wake_;
  std::atomic<int> sleepers_{0};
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
  // By default at most 8: beyond that the gain is small here and a busy
  // machine's preempted threads cost more than they bring.
  constexpr int DefaultMaxThreads = 8;
  return std::make_unique<TableKernel>(table, threads > 0 ? threads : std::min(AvailableCores(), DefaultMaxThreads));
}

}  // namespace tablife
