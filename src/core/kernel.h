// Kernels behind the generation step, and the registry that knows them all.
// Each kernel leaves, after every generation, exactly the bytes the reference
// step leaves in the grid and the plane (one that keeps the world in buffers
// of its own, whenever it publishes). A new kernel is one row of the
// registry (kernel.cpp): its name, family, what it needs of the processor,
// which tables it runs and how to make it; everything that lists, picks or
// tests kernels reads that table.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/cpu_features.h"
#include "core/world.h"

namespace tablife {

class Kernel {
 public:
  virtual ~Kernel() = default;
  // The registry name of the variant that runs ("table-avx2", not "table").
  virtual const char* Name() const = 0;
  // One generation: grid points at offset 0 (grid[-1] and grid[38400] are the
  // single halo bytes); rows 1..478 of grid and plane are equal on entry and
  // hold the next generation on return, as the reference step leaves them.
  virtual void Step(uint8_t* grid, uint8_t* plane) = 0;

  // The world in the kernel's keeping, for runs of generations. Take() hands
  // it the world in grid and plane (as Step would find them); Advance()
  // computes one generation; Publish() leaves in that grid and plane exactly
  // what Step would have left after as many generations, and hands the world
  // back: from then on grid and plane may be read and changed until the next
  // Take(). A kernel that keeps generations in buffers of its own overrides
  // all three; one that steps grid and plane in place keeps these.
  virtual void Take(uint8_t* grid, uint8_t* plane) {
    grid_ = grid;
    plane_ = plane;
  }
  virtual void Advance() { Step(grid_, plane_); }
  virtual void Publish() {}
  // Between Take() and Publish(): rows (offset 0 = row 0) whose rows 1 to
  // 478 are the world of the newest generation, to look at without
  // publishing; the other rows mean nothing here.
  virtual const uint8_t* NewestWorld() const { return grid_; }
  // Between Take() and Publish(): the plane that Publish() would leave now
  // (PlaneBytes into `out`), without publishing, so that a copy of the world
  // taken now and then leaves the kernel's work where it is.
  virtual void CopyNewestPlane(uint8_t* out) const { std::memcpy(out, plane_, PlaneBytes); }

 protected:
  uint8_t* grid_ = nullptr;
  uint8_t* plane_ = nullptr;
};

// The tables a kernel computes exactly, from the widest class to the
// narrowest: any table; entry 0 = 0 (every byte position then depends on the
// old grid alone); entry 0 = 0 with a circuit under the rule compiler's node
// limit, or under its smaller one (circuit_compiler.h); one Life-like rule
// without B0 in all three columns.
enum class TableClass { Any, EntryZeroClear, Compiled, CompiledSmall, LifeLike };

// Whether `table` belongs to `kind`; when not, `why` says what it lacks.
bool TableIs(TableClass kind, const uint8_t* table, std::string* why = nullptr);

struct KernelOptions {
  // For kernels that split a generation across threads: 0 = the default
  // count for this machine, 1 = the calling thread only.
  int threads = 0;
  // Where the reference step keeps its carry between byte positions; null for
  // a carry of the kernel's own.
  uint16_t* carry = nullptr;
};

struct KernelEntry {
  const char* name;    // a variant: "bitsliced-avx2"
  const char* family;  // what users choose: "bitsliced"
  CpuNeed needs;
  TableClass accepts;
  bool threaded;  // whether KernelOptions::threads means anything to it
  // Reads `table` when made and may keep a pointer to it or a form derived
  // from it: a changed table needs a new kernel.
  std::unique_ptr<Kernel> (*make)(const uint8_t* table, const KernelOptions& options);
};

// Every kernel of this build, in order of preference: "auto" takes the first
// that this processor can run and that accepts the table, a family name the
// first of its family.
std::span<const KernelEntry> KernelRegistry();

// The kernel called `name` ("auto", a family or a variant) for `table`.
// Returns nullptr and sets `error` when the name is unknown or the kernel
// cannot run this table on this processor.
std::unique_ptr<Kernel> MakeKernel(std::string_view name, const uint8_t* table, std::string* error,
                                   const KernelOptions& options = {});

// Whether `name` is "auto", a family or a variant of the registry.
bool IsKernelName(std::string_view name);
// "auto", the families, then the variants, for help texts and messages.
std::vector<std::string> KernelNames();
std::string KernelNameList();  // the same joined by ", "

// The variants this processor can run, in the registry's order.
std::vector<std::string> SupportedKernelVariants();

// Whether the kernel called `name` can run `table` on this processor; when it
// cannot, `why` says so.
bool KernelAccepts(std::string_view name, const uint8_t* table, std::string* why = nullptr);

}  // namespace tablife
