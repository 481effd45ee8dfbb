#include "core/table_kernel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "core/tiled_kernel.h"
#include "core/world.h"

namespace tablife {

namespace table_body {
#define TABLIFE_TABLE_LANES 8
#define TABLIFE_TABLE_BODY_NAMESPACE baseline
#include "core/table_kernel_body.h"
#undef TABLIFE_TABLE_BODY_NAMESPACE
#undef TABLIFE_TABLE_LANES
void UnitBaseline(const uint8_t* table, const uint8_t* grid, uint8_t* plane, int r) {
  baseline::Unit(table, grid, plane, r);
}
}  // namespace table_body

namespace {

// With entry 0 = 0 every byte position's result (new byte and carry) depends
// on the old grid alone, so the row units (see table_kernel_body.h) can be
// computed in any order and on any thread. Unit r reads rows r - 1 to r + 1,
// the last byte of row r - 2 and the first byte of row r + 2; when they are
// all empty every position gives 0 and the unit writes the empty row. A new
// byte depends on the old bytes before it, at it and after it in memory order
// in its own row and the rows above and below (a window reaches one byte back,
// the carry of the next position one byte on), which is the neighbourhood the
// tiles of tiled_kernel.h assume.

using UnitFn = void (*)(const uint8_t* table, const uint8_t* grid, uint8_t* plane, int r);
using TileRowFn = unsigned (*)(const uint8_t* table, const uint8_t* in, uint8_t* out, int r, int begin, int end);

bool RowEmpty(const uint8_t* row) {
  uint64_t any = 0;
  for (int w = 0; w < RowBytes / 8; ++w) {
    uint64_t v;
    std::memcpy(&v, row + 8 * w, 8);
    any |= v;
  }
  return any == 0;
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits for `word` to change from `old`, for at most 500 us; returns whether
// it did. Generations follow each other within microseconds and waking a
// sleeping thread costs about as much as one, so it spins, but after 20 us it
// yields between looks: on a machine with fewer free cores than threads the
// thread waited for may need this processor.
template <class T>
bool SpinForChange(const std::atomic<T>& word, T old) {
  const auto start = std::chrono::steady_clock::now();
  const auto yieldFrom = start + std::chrono::microseconds(20), until = start + std::chrono::microseconds(500);
  bool yielding = false;
  for (int spin = 1;; ++spin) {
    if (word.load(std::memory_order_acquire) != old) return true;
    if (yielding) {
      std::this_thread::yield();
    } else {
      CpuRelax();
    }
    if (spin % 64 == 0 || yielding) {
      const auto now = std::chrono::steady_clock::now();
      if (now > until) return false;
      yielding = now > yieldFrom;
    }
  }
}

constexpr int MaxParts = 64;
// A part of fewer rows than this costs more to hand over than it saves.
constexpr int MinRowsPerPart = 24;
// Each part is cut into chunks that threads claim one at a time: a part's own
// thread takes them from the front, a thread done with its own part takes
// them from the back. Some cores of a shared machine run far slower than
// others for a while, and a generation lasts as long as its slowest thread.
constexpr int MaxChunksPerPart = 8;
// Every chunk keeps at least 5 rows.
constexpr int MaxChunks = WorldRows / 5;
int ChunksPerPart(int parts) { return std::min(MaxChunksPerPart, MaxChunks / parts); }

// Generations go from one buffer into the other (tiled_kernel.h): whole ones
// on the pool, tiles on the calling thread.
class TableKernel final : public TiledKernel {
 public:
  TableKernel(const char* name, const uint8_t* table, int threads, UnitFn unit, TileRowFn tileRow)
      : name_(name), table_(table), unit_(unit), tileRow_(tileRow), threads_(std::clamp(threads, 1, MaxParts)) {}
  ~TableKernel() override { StopPool(); }
  const char* Name() const override { return name_; }

 private:
  void ComputeTiles(const uint8_t* in, uint8_t* out, const TileSet& which, TileChanges& changes) override {
    for (int s = 0; s < TileStrips; ++s)
      for (uint64_t set = which.strip[s]; set; set &= set - 1) {
        const int block = __builtin_ctzll(set);
        unsigned changed = 0;
        for (int r = BlockFirstRow(block); r <= BlockLastRow(block); ++r)
          changed |= tileRow_(table_, in, out, r, TileStripBegin[s], TileStripBegin[s + 1]);
        changes.any.strip[s] |= uint64_t(changed & 1u) << block;
        changes.first.strip[s] |= uint64_t(changed >> 1 & 1u) << block;
        changes.last.strip[s] |= uint64_t(changed >> 2 & 1u) << block;
      }
  }

  void ComputeAll(const uint8_t* in, uint8_t* out) override {
    in_ = in;
    out_ = out;
    // How many threads pay is judged from the previous generation's live area
    // (each chunk finds its own active rows, so the guess never changes the
    // result).
    const int parts = std::clamp(lastActive_ / MinRowsPerPart, 1, threads_);
    parts_.store(parts, std::memory_order_relaxed);
    const int perPart = ChunksPerPart(parts);
    chunksPerPart_.store(perPart, std::memory_order_relaxed);
    chunks_.store(parts * perPart, std::memory_order_relaxed);
    if (parts == 1) {
      lastActive_ = RunWhole();
    } else {
      StartPool();
      done_.store(0, std::memory_order_relaxed);
      const uint32_t epoch = epoch_.load(std::memory_order_relaxed) + 1;
      for (int part = 0; part < parts; ++part)
        partSlots_[part].state.store(PartState(epoch, 0, perPart), std::memory_order_relaxed);
      epoch_.store(epoch, std::memory_order_release);
      WakeSleepers();
      Work(0, epoch);
      const uint64_t all = uint64_t(parts * perPart) << 32;
      uint64_t done = done_.load(std::memory_order_acquire);
      for (; (done & ~0xFFFFFFFFull) != all; done = done_.load(std::memory_order_acquire))
        if (!SpinForChange(done_, done)) std::this_thread::yield();
      lastActive_ = int(done & 0xFFFFFFFF);
    }
  }

  // One part's chunks still to be claimed in a generation, on a cache line of
  // its own: the generation in bits 32 to 63, the next chunk from the front in
  // bits 16 to 31, the end of the unclaimed ones in bits 0 to 15.
  struct alignas(64) PartSlot {
    std::atomic<uint64_t> state{0};
  };
  static uint64_t PartState(uint32_t epoch, int front, int back) {
    return uint64_t(epoch) << 32 | uint64_t(front) << 16 | uint64_t(back);
  }

  // The row units of chunk i: rows first to end - 1.
  std::pair<int, int> Rows(int chunk) const {
    const int chunks = chunks_.load(std::memory_order_relaxed);
    return {1 + WorldRows * chunk / chunks, 1 + WorldRows * (chunk + 1) / chunks};
  }

  // Whether unit r reads only empty bytes.
  bool Quiet(int r, const bool* empty) const {
    return empty[r - 1] && empty[r] && empty[r + 1] && in_[r * RowBytes - RowBytes - 1] == 0 &&
           in_[(r + 2) * RowBytes] == 0;
  }

  // Unit r, or for a quiet one the empty row it gives.
  bool RunUnit(int r, const bool* empty) {
    if (Quiet(r, empty)) {
      std::memset(out_ + r * RowBytes, 0, RowBytes);
      return false;
    }
    unit_(table_, in_, out_, r);
    return true;
  }

  // One thread, all rows.
  int RunWhole() {
    bool empty[GridRows];
    for (int r = 0; r < GridRows; ++r) empty[r] = RowEmpty(in_ + r * RowBytes);
    int count = 0;
    for (int r = 1; r <= WorldRows; ++r) count += RunUnit(r, empty);
    return count;
  }

  // A chunk of part `part` of generation `epoch` for the caller, from the
  // front or the back; -1 when none is left or the generation is not
  // `epoch` (a worker that wakes late for an earlier generation gets nothing).
  int Claim(int part, uint32_t epoch, bool front) {
    std::atomic<uint64_t>& state = partSlots_[part].state;
    uint64_t seen = state.load(std::memory_order_relaxed);
    for (;;) {
      const int first = int(seen >> 16 & 0xFFFF), end = int(seen & 0xFFFF);
      if (uint32_t(seen >> 32) != epoch || first >= end) return -1;
      const uint64_t next = front ? PartState(epoch, first + 1, end) : PartState(epoch, first, end - 1);
      if (state.compare_exchange_weak(seen, next, std::memory_order_acq_rel, std::memory_order_relaxed))
        return part * chunksPerPart_.load(std::memory_order_relaxed) + (front ? first : end - 1);
    }
  }

  // The chunk's units; returns the number computed (not quiet). Units read
  // only the generation before, so chunks need nothing from each other.
  int ComputeChunk(int chunk) {
    const auto [first, end] = Rows(chunk);
    bool empty[GridRows];
    for (int r = first - 1; r <= end; ++r) empty[r] = RowEmpty(in_ + r * RowBytes);
    int count = 0;
    for (int r = first; r < end; ++r) count += RunUnit(r, empty);
    return count;
  }

  // Generation `epoch` for the thread whose own part is `home`: its own
  // chunks, then what the other parts have left.
  void Work(int home, uint32_t epoch) {
    int count = 0, active = 0;
    const int parts = parts_.load(std::memory_order_relaxed);
    for (int i = 0; i < parts; ++i) {
      const int part = (home + i) % parts;
      for (int chunk; (chunk = Claim(part, epoch, i == 0)) >= 0; ++count) active += ComputeChunk(chunk);
    }
    if (count > 0) done_.fetch_add(uint64_t(count) << 32 | uint64_t(active), std::memory_order_acq_rel);
  }

  void StartPool() {
    if (!workers_.empty()) return;
    // Each worker starts from the epoch of now, so that a stop that comes
    // before the worker first looks is still a change it sees.
    const uint32_t epoch = epoch_.load();
    for (int i = 1; i < threads_; ++i) workers_.emplace_back([this, i, epoch] { Serve(i, epoch); });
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

  void Serve(int home, uint32_t seen) {
    for (;;) {
      if (!SpinForChange(epoch_, seen)) {
        std::unique_lock<std::mutex> lock(mutex_);
        sleepers_.fetch_add(1);
        while (epoch_.load() == seen && !stop_.load()) wake_.wait(lock);
        sleepers_.fetch_sub(1);
      }
      seen = epoch_.load(std::memory_order_acquire);
      if (stop_.load(std::memory_order_acquire)) return;
      // parts_ and chunks_ are those of generation `seen` only while it is
      // open; a late worker's claim fails before it reads them further.
      if (home < parts_.load(std::memory_order_relaxed)) Work(home, seen);
    }
  }

  const char* const name_;
  const uint8_t* table_;
  const UnitFn unit_;
  const TileRowFn tileRow_;
  const int threads_;
  int lastActive_ = WorldRows;  // row units computed in the previous generation
  const uint8_t* in_ = nullptr;  // the generation before, during ComputeAll
  uint8_t* out_ = nullptr;
  // Written only between generations; atomic since a worker that wakes late
  // may still look at them while the next generation is set up (its claims
  // then fail).
  std::atomic<int> parts_{1};
  std::atomic<int> chunks_{1};
  std::atomic<int> chunksPerPart_{1};
  std::vector<std::thread> workers_;
  alignas(64) std::atomic<uint32_t> epoch_{0};
  // Chunks finished in this generation (bits 32 to 63) and units they
  // computed (bits 0 to 31).
  alignas(64) std::atomic<uint64_t> done_{0};
  alignas(64) std::atomic<bool> stop_{false};
  std::mutex mutex_;  // with wake_: sleep for workers that spun in vain
  std::condition_variable wake_;
  std::atomic<int> sleepers_{0};
  PartSlot partSlots_[MaxParts];
};

}  // namespace

int AvailableCores() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  return 1;  // a web build without threads: the generation runs where it is asked for
#elif defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

int DefaultTableThreads() {
  // At most 8: beyond that the gain is small here and a busy machine's
  // preempted threads cost more than they bring.
  constexpr int DefaultMaxThreads = 8;
  return std::min(AvailableCores(), DefaultMaxThreads);
}

std::unique_ptr<Kernel> MakeTableKernel(const uint8_t* table, int threads, TableBody body) {
  const bool avx2 = body == TableBody::Avx2;
  return std::make_unique<TableKernel>(avx2 ? "table-avx2" : "table-baseline", table,
                                       threads > 0 ? threads : DefaultTableThreads(),
                                       avx2 ? table_body::UnitAvx2 : table_body::baseline::Unit,
                                       avx2 ? table_body::TileRowAvx2 : table_body::baseline::TileRow);
}

}  // namespace tablife
