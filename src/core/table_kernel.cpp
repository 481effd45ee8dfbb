#include "core/table_kernel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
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

// The world is cut into bands of rows, one for each thread, each sized by how
// fast its thread has been computing (threads on a shared machine do not run
// equally fast, and every band waits for its neighbours). A dense run goes
// round by round: in a round each band computes a few generations in
// buffers of its own, from its rows and the rows next to it (the halo), two
// rows fewer on each side in each generation, so that its own rows are right
// at the end. Between rounds a band takes its halo from what its neighbours
// left at the end of theirs; only then do the threads meet, and only
// neighbours. Handing rows from core to core costs about as much as computing
// a few of them, so a round's generations meet once instead of once each, at
// the price of the halo's rows computed twice (3 % at 2 generations a round
// on 8 threads). The world buffers are written only when the run ends.
//
// Tracked generations are computed straight from buffer to buffer: the tile
// blocks of each band's rows by its thread first, then block by block by
// whichever thread is free.
constexpr int MaxBands = TileBlocks;
// Generations a round computes at most: the benchmark decides.
constexpr int RoundGenerations = 2;
// Rows before a band's halo and after it, which the row code reads but whose
// results are not used.
constexpr int BandPad = 2;
// Jobs handed out and not yet done by every band, at most.
constexpr int JobRing = 64;
// A tracked generation of fewer tiles than this is not worth handing out.
constexpr int MinPooledTiles = 24;

// A run's first generations go straight from world buffer to world buffer,
// each band's rows by its thread, meeting the neighbours every generation:
// a run that is looked at after every generation or two (a cycle search,
// statistics every generation) then costs no more than that; a longer run
// goes on in rounds.
constexpr int DirectGenerations = 2;

// A job: a generation straight through the world buffers (`from`: the
// generation of the run it computes), a round of a dense run (its
// generations, and whether it is the run's first, which reads the world
// buffer of generation `from` instead of the neighbours' edges), the end of
// a run that had rounds (each band's last two generations into the world
// buffers), or a tracked generation.
enum class JobKind : uint32_t { Round, Store, Tiles, Direct };
struct JobSpec {
  JobKind kind;
  int generations = 0;
  bool first = false;
  int from = 0;
};
inline uint32_t Packed(JobSpec j) {
  return uint32_t(j.kind) | uint32_t(j.generations) << 2 | uint32_t(j.first) << 10 | uint32_t(j.from) << 11;
}
inline JobSpec Unpacked(uint32_t v) {
  return {JobKind(v & 3u), int(v >> 2 & 0xFFu), (v >> 10 & 1u) != 0, int(v >> 11 & 0xFFu)};
}

// Each band has a worker thread of its own. The calling thread hands out jobs
// and returns at once; when it waits for them (in Settle(), before anything
// reads the world buffers) it takes part in tracked generations only: had it
// a band, its neighbours would wait whenever the caller is busy elsewhere.
// Job k of band c may run once band c has done job k - 1 and, for a
// generation straight through, the store, and the rest of a round that is
// not the first of its run (its inside part needs nothing more), both
// neighbouring bands (the first next to the last) have too: a round reads
// the edges its neighbours wrote in job k - 1, which they write again only
// in job k + 1; a generation straight through reads their rows of the
// generation before and overwrites the one before that, which they read in
// job k - 1; the store writes rows of the world buffer that the neighbours'
// first rounds read. A first round that follows generations straight
// through waits for them too.
class TableKernel final : public TiledKernel {
 public:
  TableKernel(const char* name, const uint8_t* table, int threads, UnitFn unit, TileRowFn tileRow)
      : name_(name),
        table_(table),
        unit_(unit),
        tileRow_(tileRow),
        bandCount_(std::clamp(threads, 1, MaxBands)),
        // Every band at least as many rows as the halo its neighbours take.
        roundGenerations_(std::clamp(WorldRows / bandCount_ / 2, 1, RoundGenerations)),
        halo_(2 * roundGenerations_),
        bandCapacity_(std::min(WorldRows, 3 * (WorldRows / bandCount_ + 1))) {
    for (int c = 0; c <= bandCount_; ++c) {
      firstRow_[c] = 1 + WorldRows * c / bandCount_;
    }
  }
  ~TableKernel() override {
    Settle();
    StopPool();
  }
  const char* Name() const override { return name_; }

 private:
  // A band's own buffers: two generations of its rows with the halo and the
  // pad (local row 0 is the first pad row), and its edges for its
  // neighbours, by the parity of the job that wrote them: its first halo_
  // rows, then its last.
  struct BandRows {
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* rows[2] = {};
    uint8_t* edges[2] = {};
  };

  // Which part of a round a claim is for: all of it (a first round, which
  // needs nothing from the neighbours), the rows that need nothing from them
  // (done while they may still be busy), or the rest.
  enum class Part { All, Inside, Rest };

  // A band's state: the last job it has done, whether the inside part of
  // the next is done, whether a thread is computing.
  static constexpr uint64_t Busy = 1, InsideDone = 2;
  static uint64_t DoneJob(uint64_t state) { return state >> 2; }

  // A band: its state, which the other threads look at all the time, its
  // buffers, whose edges its neighbours read, and what its thread writes as
  // it goes, each on cache lines of their own. Whoever claims the band owns
  // the rest.
  struct alignas(64) Band {
    std::atomic<uint64_t> state{0};
    alignas(64) BandRows own;
    alignas(64) int current = 0;  // the buffer with the band's newest generation
    uint8_t lastCells = 0;        // the last band: bit 0 of row 478's last byte, ORed
    // Rows it computed since its speed was last taken, and in how many
    // seconds.
    int64_t rowsComputed = 0;
    double secondsComputing = 0;
    TileChanges changes;  // of its tiles in a tracked generation
    // In a tracked generation: the next of its blocks to compute, and the
    // block after its last.
    alignas(64) std::atomic<int> nextBlock{0};
    int endBlock = 0;
  };

  int BandRowCount(int c) const { return firstRow_[c + 1] - firstRow_[c]; }
  // The local row of world row r of band c (r may lie in the halo).
  int LocalRow(int c, int r) const { return r - firstRow_[c] + halo_ + BandPad; }

  void AllocateBands() {
    if (bands_[0].own.storage) return;
    for (int c = 0; c < bandCount_; ++c) {
      BandRows& b = bands_[c].own;
      const size_t rowsBytes = size_t(2 * BandPad + 2 * halo_ + bandCapacity_) * RowBytes;
      const size_t edgeBytes = size_t(2 * halo_) * RowBytes;
      // Zeroed, so the pad rows the row code reads are defined; 64 bytes
      // before and after each buffer for its reads beyond the rows.
      const size_t each[] = {rowsBytes + 128, rowsBytes + 128, edgeBytes, edgeBytes};
      b.storage = std::make_unique<uint8_t[]>(each[0] + each[1] + each[2] + each[3] + 64);
      uint8_t* p = b.storage.get();
      p += (64 - reinterpret_cast<uintptr_t>(p) % 64) % 64;
      b.rows[0] = p + 64;
      b.rows[1] = p + each[0] + 64;
      b.edges[0] = p + each[0] + each[1];
      b.edges[1] = b.edges[0] + each[2];
    }
  }

  // Sizes the bands for the next run by how fast each has computed rows so
  // far.
  void Rebalance() {
    double total = 0;
    for (int c = 0; c < bandCount_; ++c) {
      Band& band = bands_[c];
      // Once there is enough to go by (runs may be a generation long): half
      // what was measured since, half what was known before.
      if (band.secondsComputing > 0 && band.rowsComputed >= 4 * BandRowCount(c)) {
        const double speed = double(band.rowsComputed) / band.secondsComputing;
        speed_[c] = speed_[c] > 0 ? (speed_[c] + speed) / 2 : speed;
        band.rowsComputed = 0;
        band.secondsComputing = 0;
      }
      total += speed_[c];
    }
    int rows[MaxBands], sum = 0;
    for (int c = 0; c < bandCount_; ++c) {
      const double share = total > 0 && speed_[c] > 0 ? speed_[c] / total : 1.0 / bandCount_;
      rows[c] = std::clamp(int(share * WorldRows + 0.5), halo_, bandCapacity_);
      sum += rows[c];
    }
    // Rounding and the bounds may leave a few rows over or short.
    for (int c = 0; sum != WorldRows; c = (c + 1) % bandCount_) {
      const int step = sum < WorldRows ? 1 : -1;
      if (rows[c] + step >= halo_ && rows[c] + step <= bandCapacity_) {
        rows[c] += step;
        sum += step;
      }
    }
    for (int c = 0; c < bandCount_; ++c) firstRow_[c + 1] = firstRow_[c] + rows[c];
  }

  void ComputeAll(const uint8_t* in, uint8_t* out) override { ComputeRows(in, out, 1, WorldRows); }

  bool StartAll(uint8_t* in, uint8_t* out) override {
    if (bandCount_ == 1) return false;
    // Generations follow one another from buffer to buffer; anything else
    // starts a new run once the last one is done.
    if (!running_ || in != buffers_[runGenerations_ & 1]) {
      FinishRun();
      StartPool();
      AllocateBands();
      Rebalance();
      running_ = true;
      buffers_[0] = in;
      buffers_[1] = out;
      runGenerations_ = 0;
      pending_ = 0;
      firstRound_ = true;
      rounds_ = false;
    }
    ++runGenerations_;
    if (runGenerations_ <= DirectGenerations)
      Issue(Packed({JobKind::Direct, 1, false, runGenerations_}));
    else if (++pending_ == roundGenerations_)
      IssueRound();
    return true;
  }

  uint8_t Settle() const override {
    FinishRun();
    const uint8_t cells = bands_[bandCount_ - 1].lastCells;
    bands_[bandCount_ - 1].lastCells = 0;
    return cells;
  }

  void IssueRound() const {
    Issue(Packed({JobKind::Round, pending_, firstRound_, firstRound_ ? runGenerations_ - pending_ : 0}));
    firstRound_ = false;
    rounds_ = true;
    pending_ = 0;
  }

  // Hands out what is left of the run and its store, and waits for them.
  void FinishRun() const {
    if (!running_) return;
    if (pending_ > 0) IssueRound();
    if (rounds_) Issue(Packed({JobKind::Store}));
    WaitAll();
    // The buffer of the generation before the newest keeps the halo of its
    // rows, as a generation read from it would have renewed it.
    RefreshHalo(buffers_[(runGenerations_ - 1) & 1]);
    running_ = false;
  }

  void ComputeTiles(const uint8_t* in, uint8_t* out, const TileSet& which, TileChanges& changes) override {
    int count = 0;
    for (uint64_t strip : which.strip) count += __builtin_popcountll(strip);
    if (bandCount_ == 1 || count < MinPooledTiles) {
      ComputeBlocks(in, out, which, AllBlocks, changes);
      return;
    }
    FinishRun();
    StartPool();
    tilesIn_ = in;
    tilesOut_ = out;
    which_ = which;
    // Each band the blocks that begin in its rows.
    for (int c = 0, block = 0; c < bandCount_; ++c) {
      bands_[c].nextBlock.store(block, std::memory_order_relaxed);
      while (block < TileBlocks && BlockFirstRow(block) < firstRow_[c + 1]) ++block;
      bands_[c].endBlock = block;
    }
    Issue(Packed({JobKind::Tiles}));
    WaitAll();
    for (int c = 0; c < bandCount_; ++c)
      for (int s = 0; s < TileStrips; ++s) {
        changes.any.strip[s] |= bands_[c].changes.any.strip[s];
        changes.first.strip[s] |= bands_[c].changes.first.strip[s];
        changes.last.strip[s] |= bands_[c].changes.last.strip[s];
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

  // Band c's part of job k, for the thread that has claimed it.
  void RunJob(int c, uint64_t k, Part part) const {
    Band& band = bands_[c];
    const JobSpec job = Unpacked(jobs_[k % JobRing].load(std::memory_order_relaxed));
    switch (job.kind) {
      case JobKind::Tiles:
        // The blocks of the band's own rows first, which its thread wrote
        // last; then, one by one, what other bands have still to compute:
        // the tiles to compute may all lie in a few bands' rows.
        band.changes = TileChanges{};
        for (int i = 0; i < bandCount_; ++i) {
          Band& from = bands_[(c + i) % bandCount_];
          for (int block; (block = from.nextBlock.fetch_add(1, std::memory_order_relaxed)) < from.endBlock;)
            ComputeBlocks(tilesIn_, tilesOut_, which_, 1ull << block, band.changes);
        }
        return;
      case JobKind::Store: {
        const BandRows& b = band.own;
        for (int r = firstRow_[c]; r < firstRow_[c + 1]; ++r) {
          const int local = LocalRow(c, r) * RowBytes;
          std::memcpy(buffers_[runGenerations_ & 1] + r * RowBytes, b.rows[band.current] + local, RowBytes);
          std::memcpy(buffers_[(runGenerations_ - 1) & 1] + r * RowBytes, b.rows[band.current ^ 1] + local, RowBytes);
        }
        return;
      }
      case JobKind::Round:
        RunRound(c, k, job, part);
        return;
      case JobKind::Direct:
        RunDirect(c, job.from);
        return;
    }
  }

  // Generation g of the run for band c's rows, from world buffer to world
  // buffer. Its neighbours have computed generation g - 1, so the rows it
  // reads are there and the rows it writes (generation g - 2) are read by
  // no one any more. The halo is renewed by the bands that read it: the
  // first band copies row 478 into row 0 and the last byte of row 477 before
  // it, the last band row 1 into row 479 and the first byte of row 2 after
  // it, each from the generation its neighbour has computed.
  void RunDirect(int c, int g) const {
    uint8_t* in = buffers_[(g - 1) & 1];
    uint8_t* out = buffers_[g & 1];
    if (c == 0) {
      std::memcpy(in, in + LastWorldRow * RowBytes, RowBytes);
      in[-1] = in[LastWorldRow * RowBytes - 1];
    }
    if (c == bandCount_ - 1) {
      std::memcpy(in + (LastWorldRow + 1) * RowBytes, in + RowBytes, RowBytes);
      in[PlaneBytes] = in[2 * RowBytes];
    }
    const auto start = std::chrono::steady_clock::now();
    const int first = firstRow_[c], end = firstRow_[c + 1];
    ComputeRows(in, out, first, end - 1);
    Band& band = bands_[c];
    if (c == bandCount_ - 1)
      band.lastCells = static_cast<uint8_t>(band.lastCells | (out[(LastWorldRow + 1) * RowBytes - 1] & 1u));
    band.rowsComputed += end - first;
    band.secondsComputing += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // Part `part` of round k of band c. In generation g of a round of n, the
  // band computes rows top - 2 (n - g) to bottom - 1 + 2 (n - g); of them,
  // rows top + 2 g to bottom - 1 - 2 g read only what the band had at the
  // start and what it computed inside since. Inside parts overwrite nothing
  // that the rest still reads: generation g + 1 goes into the buffer of
  // generation g - 1 from row top + 2 g + 2 on, the rest of generation g
  // reads it up to row top + 2 g + 1 (and so at the bottom).
  void RunRound(int c, uint64_t k, const JobSpec& job, Part part) const {
    Band& band = bands_[c];
    BandRows& b = band.own;
    const int rows = BandRowCount(c), halo = halo_, n = job.generations;
    const int top = BandPad + halo, bottom = top + rows;  // the band's own local rows: top to bottom - 1
    const auto start = std::chrono::steady_clock::now();
    if (part == Part::All) {
      // The band and its halo from the world buffer, the world wrapping round.
      uint8_t* in = b.rows[band.current];
      for (int local = BandPad; local < bottom + halo; ++local) {
        const int r = firstRow_[c] + local - top;
        const int world = (r - 1 + 2 * WorldRows) % WorldRows + 1;
        std::memcpy(in + local * RowBytes, buffers_[job.from & 1] + world * RowBytes, RowBytes);
      }
    } else if (part == Part::Rest) {
      uint8_t* in = b.rows[band.current];
      const uint8_t* above = bands_[(c + bandCount_ - 1) % bandCount_].own.edges[(k - 1) & 1];
      const uint8_t* below = bands_[(c + 1) % bandCount_].own.edges[(k - 1) & 1];
      std::memcpy(in + BandPad * RowBytes, above + halo * RowBytes, size_t(halo) * RowBytes);
      std::memcpy(in + bottom * RowBytes, below, size_t(halo) * RowBytes);
    }
    for (int g = 1; g <= n; ++g) {
      const uint8_t* in = b.rows[(band.current + g - 1) & 1];
      uint8_t* out = b.rows[(band.current + g) & 1];
      const int first = top - 2 * (n - g), last = bottom - 1 + 2 * (n - g);
      const int insideFirst = top + 2 * g, insideLast = bottom - 1 - 2 * g;
      if (part == Part::Inside) {
        ComputeRows(in, out, insideFirst, insideLast);
      } else if (part == Part::Rest && insideFirst <= insideLast) {
        ComputeRows(in, out, first, insideFirst - 1);
        ComputeRows(in, out, insideLast + 1, last);
      } else {
        ComputeRows(in, out, first, last);
      }
      if (part != Part::Inside && c == bandCount_ - 1)
        band.lastCells = static_cast<uint8_t>(band.lastCells | (out[bottom * RowBytes - 1] & 1u));
    }
    band.secondsComputing += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (part == Part::Inside) return;
    band.rowsComputed += int64_t(n) * (rows + 2 * (n - 1));
    band.current = (band.current + n) & 1;
    const uint8_t* newest = b.rows[band.current];
    std::memcpy(b.edges[k & 1], newest + top * RowBytes, size_t(halo) * RowBytes);
    std::memcpy(b.edges[k & 1] + halo * RowBytes, newest + (bottom - halo) * RowBytes, size_t(halo) * RowBytes);
  }

  // Rows first to last (none if last < first) of a band's buffers or the
  // world's.
  void ComputeRows(const uint8_t* in, uint8_t* out, int first, int last) const {
    if (last < first) return;
    static_assert(2 * BandPad + 2 * 2 * RoundGenerations + WorldRows >= GridRows);
    bool empty[2 * BandPad + 2 * 2 * RoundGenerations + WorldRows];
    for (int local = first - 1; local <= last + 1; ++local) empty[local] = RowEmpty(in + local * RowBytes);
    for (int local = first; local <= last; ++local) RunUnit(in, out, local, empty);
  }

  // Claims band c for the job after the one it has done, if that job is at
  // most `until`, may run now and (for `tilesOnly`) is a tracked generation;
  // returns the job, or 0, and sets the part of a round to compute.
  uint64_t Claim(int c, uint64_t until, bool tilesOnly, Part& part) const {
    uint64_t state = bands_[c].state.load(std::memory_order_acquire);
    const uint64_t k = DoneJob(state) + 1;
    if ((state & Busy) || k > until) return 0;
    // The job's description stays until every band has done it; a thread
    // that looks at it here for a job another thread then claims and
    // finishes may see the description of a later job, and its claim fails.
    const JobSpec job = Unpacked(jobs_[k % JobRing].load(std::memory_order_relaxed));
    if (tilesOnly && job.kind != JobKind::Tiles) return 0;
    part = job.kind != JobKind::Round || job.first ? Part::All : state & InsideDone ? Part::Rest : Part::Inside;
    // A first round that follows generations computed straight through
    // reads what the neighbours wrote in the last of them.
    const bool firstAfterDirect = job.kind == JobKind::Round && job.first && job.from > 0;
    if (job.kind == JobKind::Store || job.kind == JobKind::Direct || part == Part::Rest || firstAfterDirect) {
      const int before = (c + bandCount_ - 1) % bandCount_, after = (c + 1) % bandCount_;
      if (DoneJob(bands_[before].state.load(std::memory_order_acquire)) + 1 < k ||
          DoneJob(bands_[after].state.load(std::memory_order_acquire)) + 1 < k)
        return 0;
    }
    return bands_[c].state.compare_exchange_strong(state, state | Busy, std::memory_order_acq_rel,
                                                    std::memory_order_relaxed)
               ? k
               : 0;
  }

  // Claims and computes the first ready band of the `count` from band
  // `from` on; returns whether there was one.
  bool RunOne(int from, int count, uint64_t until, bool tilesOnly) const {
    for (int i = 0; i < count; ++i) {
      const int c = (from + i) % bandCount_;
      Part part;
      if (const uint64_t k = Claim(c, until, tilesOnly, part)) {
        RunJob(c, k, part);
        bands_[c].state.store(part == Part::Inside ? (k - 1) << 2 | InsideDone : k << 2, std::memory_order_release);
        return true;
      }
    }
    return false;
  }

  bool AllDone(uint64_t until) const {
    for (int c = 0; c < bandCount_; ++c)
      if (DoneJob(bands_[c].state.load(std::memory_order_acquire)) < until) return false;
    return true;
  }

  // Computes ready bands until band `home` has done job `until`, or for the
  // calling thread (`home` = -1, no band of its own) every band: its own
  // band first; another band's tracked generation at once (its blocks are
  // handed out one by one anyway), its other jobs only after nothing has
  // been ready for a while, since they move its rows from cache to cache (a
  // worker the machine does not run for a while then holds up no more than
  // that). A worker whose band is done goes back to waiting for new jobs
  // rather than watching every band's state, which the bands still at work
  // would pay for.
  void Work(int home, uint64_t until) const {
    constexpr int StealAfter = 1000, YieldAfter = 256;
    const int own = home >= 0 ? 1 : 0, others = home >= 0 ? home + 1 : 0;
    for (int idle = 0;;) {
      if ((own && RunOne(home, 1, until, false)) || RunOne(others, bandCount_ - own, until, idle < StealAfter)) {
        idle = 0;
        continue;
      }
      if (own ? DoneJob(bands_[home].state.load(std::memory_order_acquire)) >= until : AllDone(until)) return;
      if (++idle < YieldAfter)
        CpuRelax();
      else
        std::this_thread::yield();
    }
  }

  // Hands out the next job to the workers.
  void Issue(uint32_t job) const {
    const uint64_t k = issued_ + 1;
    // Its place in the ring must be free: every band past the job it held.
    if (k > JobRing && !AllDone(k - JobRing)) Work(-1, k - JobRing);
    jobs_[k % JobRing].store(job, std::memory_order_relaxed);
    issued_ = k;
    // Sequentially consistent, as the sleepers' count is: a worker that
    // counts itself asleep and then finds no new job is woken.
    target_.store(k);
    if (sleepers_.load() > 0) {
      { std::lock_guard<std::mutex> lock(mutex_); }
      wake_.notify_all();
    }
  }

  // Works until every band has done every job handed out.
  void WaitAll() const {
    if (!workers_.empty()) Work(-1, issued_);
  }

  void StartPool() {
    if (!workers_.empty()) return;
    for (int t = 0; t < bandCount_; ++t) workers_.emplace_back([this, t, from = issued_] { Serve(t, from); });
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

  // A worker, the owner of band `band`: every job from the one after `done`
  // on, until stopped.
  void Serve(int band, uint64_t done) const {
    for (;;) {
      if (!SpinForChange(target_, done)) {
        std::unique_lock<std::mutex> lock(mutex_);
        sleepers_.fetch_add(1);
        while (target_.load() == done && !stop_.load()) wake_.wait(lock);
        sleepers_.fetch_sub(1);
      }
      if (stop_.load(std::memory_order_acquire)) return;
      // The jobs' descriptions were written before they were handed out and
      // stay until every band has done them.
      done = target_.load(std::memory_order_acquire);
      Work(band, done);
    }
  }

  const char* const name_;
  const uint8_t* table_;
  const UnitFn unit_;
  const TileRowFn tileRow_;
  const int bandCount_;  // one band a worker thread; 1: the calling thread alone
  const int roundGenerations_;
  const int halo_;          // rows on each side of a band: two for each generation of a round
  const int bandCapacity_;  // rows a band may have at most
  double speed_[MaxBands] = {};  // rows a second each band's thread has computed, 0 for not known
  int firstRow_[MaxBands + 1] = {};    // band c is rows firstRow_[c] to firstRow_[c + 1] - 1
  // The run, written by the calling thread only: it began in buffers_[0];
  // its generation g goes into buffers_[g % 2].
  mutable bool running_ = false;
  uint8_t* buffers_[2] = {};
  mutable int runGenerations_ = 0;  // generations handed out
  mutable int pending_ = 0;         // of them, not yet in a round
  mutable bool firstRound_ = false;
  mutable bool rounds_ = false;     // whether any round was handed out
  // A tracked generation, written by the calling thread only while no band
  // is being computed.
  const uint8_t* tilesIn_ = nullptr;
  uint8_t* tilesOut_ = nullptr;
  TileSet which_{};
  alignas(64) mutable std::atomic<uint32_t> jobs_[JobRing] = {};  // job k at k % JobRing
  mutable uint64_t issued_ = 0;                       // the last job handed out
  std::vector<std::thread> workers_;
  alignas(64) mutable std::atomic<uint64_t> target_{0};  // issued_, for the workers
  alignas(64) std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;  // with wake_: sleep for workers that spun in vain
  mutable std::condition_variable wake_;
  mutable std::atomic<int> sleepers_{0};
  mutable Band bands_[MaxBands];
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
