// The table kernel: any table whose entry 0 is 0, three look-ups per byte as
// the reference does them, with the window indices formed a vector at a time,
// the world in buffers of its own with only changed tiles recomputed
// (tiled_kernel.h), and whole generations split across a pool of threads when
// the live area is large enough to pay for them.
#pragma once

#include <cstdint>
#include <memory>

#include "core/kernel.h"

namespace tablife {

// Which build of the row code runs: "table-avx2" (only where
// CpuHas(CpuNeed::Avx2)) or "table-baseline", plain x86-64.
enum class TableBody { Avx2, Baseline };

// `threads` = 0: one per available core, at most 8; 1: the calling thread
// only.
std::unique_ptr<Kernel> MakeTableKernel(const uint8_t* table, int threads, TableBody body);

// The number of threads `threads` = 0 stands for on this machine.
int DefaultTableThreads();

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
