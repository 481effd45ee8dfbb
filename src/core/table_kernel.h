// The table kernel: any table whose entry 0 is 0, three look-ups per byte as
// the reference does them, with the window indices formed a vector at a time,
// the world in buffers of its own with only changed tiles recomputed
// (tiled_kernel.h). With more than one thread, whole generations run ahead
// of the caller on a pool of threads, a band of rows each, which meet once
// every few generations; tracked generations of many tiles are split across
// the pool.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/kernel.h"

namespace tablife {

// Which build of the row code runs: "table-avx2" (only where
// CpuHas(CpuNeed::Avx2)) or "table-baseline", plain x86-64.
enum class TableBody { Avx2, Baseline };

// `threads` = 0: one per available core, at most 8; 1: the calling thread
// only; more: as many workers, which the calling thread waits for.
std::unique_ptr<Kernel> MakeTableKernel(const uint8_t* table, int threads, TableBody body);

// The number of threads `threads` = 0 stands for on this machine.
int DefaultTableThreads();

// Threads that split the row units of one step with the calling thread, for
// a kernel that steps grid and plane in place: Run() hands out chunks of
// rows 1 to 478 to whoever is free and returns when all are done. The
// threads start with the first Run() of more than one thread.
class RowTeam {
 public:
  // `threads` counts the calling thread; 0 is DefaultTableThreads().
  explicit RowTeam(int threads);
  ~RowTeam();
  RowTeam(const RowTeam&) = delete;
  RowTeam& operator=(const RowTeam&) = delete;

  // body(context, first, end) for rows first to end - 1, for every chunk.
  using Body = void (*)(void* context, int first, int end);
  void Run(Body body, void* context);

 private:
  int Claim(uint32_t epoch);
  void RunChunks(uint32_t epoch);
  void Serve(uint32_t seen);

  const int threads_;
  const int chunks_;
  Body body_ = nullptr;  // written only while no chunk is handed out
  void* context_ = nullptr;
  std::vector<std::thread> workers_;
  // The step in bits 32 to 63, the next chunk to hand out in bits 0 to 31.
  alignas(64) std::atomic<uint64_t> next_{0};
  alignas(64) std::atomic<int> done_{0};      // chunks finished in this step
  alignas(64) std::atomic<uint32_t> epoch_{0};  // the step, for waiting
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // with wake_: sleep for workers that spun in vain
  std::condition_variable wake_;
  std::atomic<int> sleepers_{0};
};

// The number of processors this process may run on.
int AvailableCores();

namespace table_body {
// Row unit r (1 to 478) of a generation as if entry 0 were 0: every byte
// position looked up, none skipped, the carry of each joined to the byte
// before it (table_kernel_body.h), for the baseline target.
void UnitBaseline(const uint8_t* table, const uint8_t* grid, uint8_t* plane, int r);
// Row unit r (1 to 478) of a generation, built for AVX2; call it only where
// CpuHas(CpuNeed::Avx2).
void UnitAvx2(const uint8_t* table, const uint8_t* grid, uint8_t* plane, int r);
// Bytes begin to end - 1 of row r alone, telling what changed (see
// table_kernel_body.h); the same condition.
unsigned TileRowAvx2(const uint8_t* table, const uint8_t* grid, uint8_t* plane, int r, int begin, int end);
}  // namespace table_body

}  // namespace tablife
