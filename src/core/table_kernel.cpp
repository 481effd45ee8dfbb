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

// Whole generations are cut into chunks of whole tile blocks, a few for each
// thread: each thread has chunks of its own, which it takes first so that
// their rows stay in its cache, and takes any other chunk that is ready when
// its own are not, so that a thread slowed down by the rest of the machine
// holds up nothing but the chunk it is computing.
constexpr int MaxChunks = TileBlocks;
constexpr int ChunksPerThread = 4;
// A tracked generation of fewer tiles than this is not worth handing out.
constexpr int MinPooledTiles = 24;

// Generations go from one buffer into the other (tiled_kernel.h). With more
// than one thread, whole generations run without a meeting of all threads in
// between: chunk c of generation k may be computed as soon as chunks c - 1
// and c + 1 (the first chunk next to the last) have reached generation k - 1.
// Unit r reads rows r - 2 (its last byte) to r + 2 (its first bytes) of the
// generation before, so a chunk reads only its own rows and its neighbours',
// and the buffer it writes, which holds generation k - 2, is no longer read
// by them. The halo is renewed by the chunks that read it: the first chunk
// copies row 478 into row 0 and the last byte of row 477 before it, the last
// chunk row 1 into row 479 and the first byte of row 2 after it, each from
// the generation its neighbour has reached. The calling thread hands out
// generations and returns at once; it computes chunks with the others
// whenever it waits for them (in Settle(), before anything reads the
// buffers). Tracked generations are handed out by the same chunks and waited
// for at once.
class TableKernel final : public TiledKernel {
 public:
  TableKernel(const char* name, const uint8_t* table, int threads, UnitFn unit, TileRowFn tileRow)
      : name_(name),
        table_(table),
        unit_(unit),
        tileRow_(tileRow),
        threads_(std::clamp(threads, 1, MaxChunks)),
        chunkCount_(std::min(MaxChunks, ChunksPerThread * threads_)) {
    for (int c = 0; c <= chunkCount_; ++c) {
      firstBlock_[c] = TileBlocks * c / chunkCount_;
      firstRow_[c] = c < chunkCount_ ? BlockFirstRow(firstBlock_[c]) : WorldRows + 1;
    }
  }
  ~TableKernel() override {
    Settle();
    StopPool();
  }
  const char* Name() const override { return name_; }

 private:
  enum class Job { Whole, Tiles };

  // A chunk, on a cache line of its own: the last job it has done (bits 1 to
  // 63) and whether a thread is computing the next (bit 0), and what it
  // reports. Whoever claims the chunk owns the rest.
  struct alignas(64) Chunk {
    std::atomic<uint64_t> state{0};
    uint8_t lastCells = 0;  // the last chunk: bit 0 of row 478's last byte, ORed
    TileChanges changes;    // of its tiles in a tracked generation
  };

  void ComputeAll(const uint8_t* in, uint8_t* out) override {
    bool empty[GridRows];
    for (int r = 0; r < GridRows; ++r) empty[r] = RowEmpty(in + r * RowBytes);
    for (int r = 1; r <= WorldRows; ++r) RunUnit(in, out, r, empty);
  }

  bool StartAll(uint8_t* in, uint8_t* out) override {
    if (threads_ == 1) return false;
    const uint64_t k = issued_ + 1;
    // Generations follow one another from buffer to buffer; anything else
    // starts a new run once the last one is done.
    if (job_.load(std::memory_order_relaxed) != Job::Whole || in != buffers_[(k - runFirst_) & 1]) {
      WaitAll();
      StartPool();
      job_.store(Job::Whole, std::memory_order_relaxed);
      runFirst_ = k;
      buffers_[0] = in;
      buffers_[1] = out;
    }
    Issue(k);
    return true;
  }

  uint8_t Settle() const override {
    WaitAll();
    const uint8_t cells = chunks_[chunkCount_ - 1].lastCells;
    chunks_[chunkCount_ - 1].lastCells = 0;
    return cells;
  }

  void ComputeTiles(const uint8_t* in, uint8_t* out, const TileSet& which, TileChanges& changes) override {
    int count = 0;
    for (uint64_t strip : which.strip) count += __builtin_popcountll(strip);
    if (threads_ == 1 || count < MinPooledTiles) {
      ComputeBlocks(in, out, which, AllBlocks, changes);
      return;
    }
    WaitAll();
    StartPool();
    const uint64_t k = issued_ + 1;
    job_.store(Job::Tiles, std::memory_order_relaxed);
    runFirst_ = k;
    tilesIn_ = in;
    tilesOut_ = out;
    which_ = which;
    Issue(k);
    WaitAll();
    for (int c = 0; c < chunkCount_; ++c)
      for (int s = 0; s < TileStrips; ++s) {
        changes.any.strip[s] |= chunks_[c].changes.any.strip[s];
        changes.first.strip[s] |= chunks_[c].changes.first.strip[s];
        changes.last.strip[s] |= chunks_[c].changes.last.strip[s];
      }
  }

  // The tiles of `which` in the blocks of `blocks`.
  void ComputeBlocks(const uint8_t* in, uint8_t* out, const TileSet& which, uint64_t blocks,
                     TileChanges& changes) const {
    for (int s = 0; s < TileStrips; ++s)
      for (uint64_t set = which.strip[s] & blocks; set; set &= set - 1) {
        const int block = __builtin_ctzll(set);
        unsigned changed = 0;
        for (int r = BlockFirstRow(block); r <= BlockLastRow(block); ++r)
          changed |= tileRow_(table_, in, out, r, TileStripBegin[s], TileStripBegin[s + 1]);
        changes.any.strip[s] |= uint64_t(changed & 1u) << block;
        changes.first.strip[s] |= uint64_t(changed >> 1 & 1u) << block;
        changes.last.strip[s] |= uint64_t(changed >> 2 & 1u) << block;
      }
  }

  // Whether unit r reads only empty bytes.
  static bool Quiet(const uint8_t* in, int r, const bool* empty) {
    return empty[r - 1] && empty[r] && empty[r + 1] && in[r * RowBytes - RowBytes - 1] == 0 &&
           in[(r + 2) * RowBytes] == 0;
  }

  // Unit r, or for a quiet one the empty row it gives.
  void RunUnit(const uint8_t* in, uint8_t* out, int r, const bool* empty) const {
    if (Quiet(in, r, empty))
      std::memset(out + r * RowBytes, 0, RowBytes);
    else
      unit_(table_, in, out, r);
  }

  // Chunk c's part of job k, for the thread that has claimed it.
  void RunChunk(int c, uint64_t k) const {
    Chunk& chunk = chunks_[c];
    if (job_.load(std::memory_order_relaxed) == Job::Tiles) {
      const int end = firstBlock_[c + 1];
      const uint64_t blocks = ((1ull << end) - 1) & ~((1ull << firstBlock_[c]) - 1);
      chunk.changes = TileChanges{};
      ComputeBlocks(tilesIn_, tilesOut_, which_, blocks, chunk.changes);
      return;
    }
    uint8_t* in = buffers_[(k - runFirst_) & 1];
    uint8_t* out = buffers_[(k - runFirst_ + 1) & 1];
    if (c == 0) {
      std::memcpy(in, in + LastWorldRow * RowBytes, RowBytes);
      in[-1] = in[LastWorldRow * RowBytes - 1];
    }
    if (c == chunkCount_ - 1) {
      std::memcpy(in + (LastWorldRow + 1) * RowBytes, in + RowBytes, RowBytes);
      in[PlaneBytes] = in[2 * RowBytes];
    }
    const int first = firstRow_[c], end = firstRow_[c + 1];
    bool empty[GridRows];
    for (int r = first - 1; r <= end; ++r) empty[r] = RowEmpty(in + r * RowBytes);
    for (int r = first; r < end; ++r) RunUnit(in, out, r, empty);
    if (c == chunkCount_ - 1)
      chunk.lastCells = static_cast<uint8_t>(chunk.lastCells | (out[(LastWorldRow + 1) * RowBytes - 1] & 1u));
  }

  // Claims chunk c for the job after the one it has done, if that job is at
  // most `until` and (for whole generations) its neighbours have done the
  // job before; returns the job, or 0.
  uint64_t Claim(int c, uint64_t until) const {
    uint64_t state = chunks_[c].state.load(std::memory_order_acquire);
    const uint64_t k = (state >> 1) + 1;
    if ((state & 1) || k > until) return 0;
    // The kind of job: atomic, since a thread may look at it here for a job
    // that another thread then claims and finishes, after which the next
    // job's kind is written. The claim below then fails.
    if (job_.load(std::memory_order_relaxed) == Job::Whole) {
      const int before = (c + chunkCount_ - 1) % chunkCount_, after = (c + 1) % chunkCount_;
      if ((chunks_[before].state.load(std::memory_order_acquire) >> 1) + 1 < k ||
          (chunks_[after].state.load(std::memory_order_acquire) >> 1) + 1 < k)
        return 0;
    }
    return chunks_[c].state.compare_exchange_strong(state, state | 1, std::memory_order_acq_rel,
                                                    std::memory_order_relaxed)
               ? k
               : 0;
  }

  // Claims and computes the first ready chunk of the `count` from chunk
  // `from` on; returns whether there was one.
  bool RunOne(int from, int count, uint64_t until) const {
    for (int i = 0; i < count; ++i) {
      const int c = (from + i) % chunkCount_;
      if (const uint64_t k = Claim(c, until)) {
        RunChunk(c, k);
        chunks_[c].state.store(k << 1, std::memory_order_release);
        return true;
      }
    }
    return false;
  }

  bool AllDone(uint64_t until) const {
    for (int c = 0; c < chunkCount_; ++c)
      if (chunks_[c].state.load(std::memory_order_acquire) >> 1 < until) return false;
    return true;
  }

  // Computes ready chunks until every chunk has done job `until`: the
  // thread's own first; another thread's only after its own have not been
  // ready for a while, since taking them moves their rows from cache to
  // cache.
  void Work(int thread, uint64_t until) const {
    constexpr int StealAfter = 32, YieldAfter = 256;
    const int home = firstChunk(thread), own = firstChunk(thread + 1) - home;
    for (int idle = 0;;) {
      if (RunOne(home, own, until) || (idle >= StealAfter && RunOne(home + own, chunkCount_ - own, until))) {
        idle = 0;
        continue;
      }
      if (AllDone(until)) return;
      if (++idle < YieldAfter)
        CpuRelax();
      else
        std::this_thread::yield();
    }
  }

  int firstChunk(int thread) const { return chunkCount_ * thread / threads_; }

  // Hands out job k to the workers.
  void Issue(uint64_t k) {
    issued_ = k;
    // Sequentially consistent, as the sleepers' count is: a worker that
    // counts itself asleep and then finds no new job is woken.
    target_.store(k);
    if (sleepers_.load() > 0) {
      { std::lock_guard<std::mutex> lock(mutex_); }
      wake_.notify_all();
    }
  }

  // Works until every chunk has done every job handed out.
  void WaitAll() const {
    if (!workers_.empty()) Work(0, issued_);
  }

  void StartPool() {
    if (!workers_.empty()) return;
    for (int t = 1; t < threads_; ++t) workers_.emplace_back([this, t, from = issued_] { Serve(t, from); });
  }

  void StopPool() {
    if (workers_.empty()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_.store(true);
      // A change the spinning workers see at once; they look at stop_
      // before they take it for a job.
      target_.fetch_add(1);
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }

  // A worker: every job from the one after `done` on, until stopped.
  void Serve(int thread, uint64_t done) {
    for (;;) {
      if (!SpinForChange(target_, done)) {
        std::unique_lock<std::mutex> lock(mutex_);
        sleepers_.fetch_add(1);
        while (target_.load() == done && !stop_.load()) wake_.wait(lock);
        sleepers_.fetch_sub(1);
      }
      if (stop_.load(std::memory_order_acquire)) return;
      // The jobs' description was written before they were handed out and
      // stays until every chunk has done them.
      done = target_.load(std::memory_order_acquire);
      Work(thread, done);
    }
  }

  const char* const name_;
  const uint8_t* table_;
  const UnitFn unit_;
  const TileRowFn tileRow_;
  const int threads_;
  const int chunkCount_;
  int firstBlock_[MaxChunks + 1] = {};  // chunk c is blocks firstBlock_[c] to firstBlock_[c + 1] - 1
  int firstRow_[MaxChunks + 1] = {};    // and rows firstRow_[c] to firstRow_[c + 1] - 1
  // The jobs, written by the calling thread only while no chunk is being
  // computed: job k of a run of whole generations reads
  // buffers_[(k - runFirst_) % 2] and writes the other; a tracked generation
  // reads tilesIn_ and writes tilesOut_.
  std::atomic<Job> job_{Job::Tiles};
  uint64_t runFirst_ = 0;
  uint8_t* buffers_[2] = {};
  const uint8_t* tilesIn_ = nullptr;
  uint8_t* tilesOut_ = nullptr;
  TileSet which_{};
  uint64_t issued_ = 0;  // the last job handed out
  std::vector<std::thread> workers_;
  alignas(64) std::atomic<uint64_t> target_{0};  // issued_, for the workers
  alignas(64) std::atomic<bool> stop_{false};
  std::mutex mutex_;  // with wake_: sleep for workers that spun in vain
  std::condition_variable wake_;
  std::atomic<int> sleepers_{0};
  mutable Chunk chunks_[MaxChunks];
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

RowTeam::RowTeam(int threads)
    : threads_(std::clamp(threads > 0 ? threads : DefaultTableThreads(), 1, WorldRows / 8)),
      chunks_(std::min(WorldRows / 4, 4 * threads_)) {}

RowTeam::~RowTeam() {
  if (workers_.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true);
    epoch_.fetch_add(1);  // seen at once by the spinning workers, whose claims then fail
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void RowTeam::Run(Body body, void* context) {
  if (threads_ == 1) {
    body(context, 1, WorldRows + 1);
    return;
  }
  if (workers_.empty())
    for (int i = 1; i < threads_; ++i) workers_.emplace_back([this, from = epoch_.load()] { Serve(from); });
  body_ = body;
  context_ = context;
  done_.store(0, std::memory_order_relaxed);
  const uint32_t epoch = epoch_.load(std::memory_order_relaxed) + 1;
  next_.store(uint64_t(epoch) << 32, std::memory_order_release);
  // Sequentially consistent, as the sleepers' count is: a worker that counts
  // itself asleep and then finds no new step is woken.
  epoch_.store(epoch);
  if (sleepers_.load() > 0) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_all();
  }
  RunChunks(epoch);
  for (int seen; (seen = done_.load(std::memory_order_acquire)) < chunks_;)
    if (!SpinForChange(done_, seen)) std::this_thread::yield();
}

// A chunk of step `epoch`, or -1 when none is left or the step is another
// (a worker that wakes late gets nothing).
int RowTeam::Claim(uint32_t epoch) {
  uint64_t seen = next_.load(std::memory_order_acquire);
  for (;;) {
    const int chunk = int(seen & 0xFFFFFFFFu);
    if (uint32_t(seen >> 32) != epoch || chunk >= chunks_) return -1;
    if (next_.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      return chunk;
  }
}

void RowTeam::RunChunks(uint32_t epoch) {
  for (int chunk; (chunk = Claim(epoch)) >= 0;) {
    body_(context_, 1 + WorldRows * chunk / chunks_, 1 + WorldRows * (chunk + 1) / chunks_);
    done_.fetch_add(1, std::memory_order_acq_rel);
  }
}

void RowTeam::Serve(uint32_t seen) {
  for (;;) {
    if (!SpinForChange(epoch_, seen)) {
      std::unique_lock<std::mutex> lock(mutex_);
      sleepers_.fetch_add(1);
      while (epoch_.load() == seen && !stop_.load()) wake_.wait(lock);
      sleepers_.fetch_sub(1);
    }
    if (stop_.load(std::memory_order_acquire)) return;
    seen = epoch_.load(std::memory_order_acquire);
    RunChunks(seen);
  }
}

std::unique_ptr<Kernel> MakeTableKernel(const uint8_t* table, int threads, TableBody body) {
  const bool avx2 = body == TableBody::Avx2;
  return std::make_unique<TableKernel>(avx2 ? "table-avx2" : "table-baseline", table,
                                       threads > 0 ? threads : DefaultTableThreads(),
                                       avx2 ? table_body::UnitAvx2 : table_body::baseline::Unit,
                                       avx2 ? table_body::TileRowAvx2 : table_body::baseline::TileRow);
}

}  // namespace tablife
