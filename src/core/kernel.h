// Kernels behind the generation step. Each one leaves, after every generation,
// exactly the bytes the reference step leaves in the grid and the plane. One is
// chosen when the rule table is loaded, by looking at all its entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tablife {

class Kernel {
 public:
  virtual ~Kernel() = default;
  virtual const char* Name() const = 0;
  // One generation: grid points at offset 0 (grid[-1] and grid[38400] are the
  // single halo bytes); rows 1..478 of grid and plane are equal on entry and
  // hold the next generation on return, as the reference step leaves them.
  virtual void Step(uint8_t* grid, uint8_t* plane) = 0;
};

// The kernel called `name` for `table` ("auto" picks the fastest that can run
// it). Returns nullptr and sets `error` when the name is unknown or the kernel
// cannot run this table. The kernel reads `table` when it is made (and may keep
// a pointer to it or a form derived from it): a changed table needs a new kernel.
std::unique_ptr<Kernel> MakeKernel(std::string_view name, const uint8_t* table, std::string* error);

// Every kernel name MakeKernel knows, "auto" excepted, reference first.
std::vector<std::string> KernelNames();

// The concrete kernels this build can run on this processor, each under a name
// that MakeKernel accepts: the kernels of KernelNames() with "bitsliced" split
// into its instruction-set variants ("bitsliced-avx2" where the processor has
// AVX2, "bitsliced-portable" always).
std::vector<std::string> SupportedKernelVariants();

// Whether the kernel called `name` ("auto" and the variants included) can run
// `table` on this processor; when it cannot, `why` says so.
bool KernelAccepts(std::string_view name, const uint8_t* table, std::string* why = nullptr);

// The program's kernel, chosen from RuleTable; StepGeneration runs it on
// CellGrid and DisplayPlane.
void SelectKernel(std::string_view name = "auto");
Kernel& ActiveKernel();
void StepGeneration();

}  // namespace tablife
