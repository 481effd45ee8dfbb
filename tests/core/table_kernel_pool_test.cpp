// The table kernel's thread pool when a kernel lives for one generation only,
// as in a short headless run: its workers may not even have started when the
// kernel is destroyed, and the destruction must still end. (Found by the
// kernel fuzz target: a worker that started after the pool was told to stop
// waited for the next generation for ever, and the destructor's join with it.)
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/kernel.h"
#include "core/reference_step.h"
#include "core/table_kernel.h"
#include "core/world.h"

namespace tablife {
namespace {

TEST(TableKernelPool, AKernelDestroyedRightAfterItsFirstGenerationLetsItsWorkersGo) {
  // Entries 0..7 with entry 0 = 0: the table kernel, never the Life-only one.
  std::vector<uint8_t> table(RuleTableSize);
  uint32_t s = 12345;
  for (uint8_t& e : table) e = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 29);
  table[0] = 0;
  // Every row live, so that a generation is split across all the threads.
  GridStorage start;
  for (uint8_t& b : start.bytes) b = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 24);

  GridStorage want = start;
  std::vector<uint8_t> wantPlane(want.Row0(), want.Row0() + PlaneBytes);
  uint16_t carry = 0;
  ReferenceStep(table.data(), want.Row0(), wantPlane.data(), carry);

  for (int round = 0; round < 200; ++round) {
    std::unique_ptr<Kernel> kernel = MakeKernel("table", table.data(), nullptr, KernelOptions{8, nullptr});
    GridStorage grid = start;
    std::vector<uint8_t> plane(grid.Row0(), grid.Row0() + PlaneBytes);
    kernel->Step(grid.Row0(), plane.data());
    kernel.reset();  // must return: a hang here is the fault
    ASSERT_EQ(plane, wantPlane) << "round " << round;
    ASSERT_TRUE(std::equal(grid.Row0() - 1, grid.Row0() + PlaneBytes + 1, want.Row0() - 1)) << "round " << round;
  }
}

}  // namespace
}  // namespace tablife
