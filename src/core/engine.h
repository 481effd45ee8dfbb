// One world and the rule that drives it: a grid, a plane, a rule table, the
// kernel chosen for that table and the generation count. The program runs
// one, made of its program-wide state (Engine::Program()); the kit, the
// tests and the benchmarks make as many more as they like, side by side.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/kernel.h"
#include "core/world.h"

namespace tablife {

class Engine {
 public:
  // A world of its own: grid, plane and table all zero, no kernel yet.
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The program's world: CellGrid, DisplayPlane, the RuleTable the run
  // reserves, pendingCarry and generationCount.
  static Engine& Program();

  // Offset 0 of the grid (row 0, byte 0) and of the plane; the table's
  // RuleTableSize entries (the program's only once RuleTable is reserved).
  uint8_t* Grid() const { return grid_; }
  uint8_t* Plane() const { return plane_; }
  uint8_t* Table() const { return *table_; }

  // Makes the kernel `name` ("auto", a family or a variant) for the table as
  // it now is. False, with the reason, when the kernel cannot run it; the
  // kernel chosen before then stays.
  bool ChooseKernel(std::string_view name, std::string* error = nullptr, const KernelOptions& options = {});
  // The kernel chosen last; ChooseKernel must have succeeded once.
  const Kernel& ActiveKernel() const { return *kernel_; }

  // One generation, counted. The first one after a load (after ChooseKernel
  // or Publish) hands the world in grid and plane to the kernel, which keeps
  // it until the next Publish.
  void Step() {
    ++*generation_;
    if (!held_) [[unlikely]]
      Hold();
    kernel_->Advance();
  }
  // Generations as Step runs them, at most `n`, until `stop()` says so after
  // one; how many ran. They are counted once, at the end: a count in memory
  // stored to every generation costs a settled world more than its
  // generation does, and stalls the kernel's own loads whenever its address
  // shares their low 12 bits.
  template <typename Stop>
  int64_t StepsUntil(int64_t n, Stop&& stop) {
    if (n <= 0) return 0;
    if (!held_) [[unlikely]]
      Hold();
    Kernel& kernel = *kernel_;
    int64_t done = 0;
    while (done < n) {
      kernel.Advance();
      ++done;
      if (stop()) break;
    }
    *generation_ += done;
    return done;
  }
  // Up to `n` generations, fewer once `*stop` is raised (checked after each).
  int64_t Steps(int64_t n, const volatile std::sig_atomic_t* stop = nullptr) {
    if (stop) return StepsUntil(n, [stop] { return *stop != 0; });
    return StepsUntil(n, [] { return false; });
  }
  // Grid and plane as the reference step would have left them after every
  // generation so far; they are the world's again (a loader may write them)
  // until the next Step. Anyone who looks at grid or plane between
  // generations calls it first.
  void Publish() {
    if (held_) {
      kernel_->Publish();
      held_ = false;
    }
  }
  // Rows (offset 0 = row 0) whose rows 1 to 478 hold the world of the newest
  // generation, without publishing: cheap enough to look at between any two
  // generations (a cycle search hashes it). The other rows, and the grid and
  // plane themselves, are only what Publish() makes them.
  const uint8_t* NewestWorld() const { return held_ ? kernel_->NewestWorld() : grid_; }
  // The plane as Publish() would leave it now, into `out` (PlaneBytes),
  // without publishing.
  void CopyPlane(uint8_t* out) const {
    if (held_)
      kernel_->CopyNewestPlane(out);
    else
      std::memcpy(out, plane_, PlaneBytes);
  }
  int64_t Generation() const { return *generation_; }
  void ResetGeneration() { *generation_ = 0; }

  // The live cells of the world rows 1 to 478, as the plane shows them (as
  // last published).
  int64_t Population() const;

 private:
  struct Storage;
  Engine(uint8_t* grid, uint8_t* plane, uint8_t** table, uint16_t* carry, int64_t* generation);
  void Hold();

  std::unique_ptr<Storage> own_;  // null for the program's world
  uint8_t* grid_;
  uint8_t* plane_;
  uint8_t** table_;
  uint16_t* carry_;  // the reference step's
  int64_t* generation_;
  std::unique_ptr<Kernel> kernel_;
  bool held_ = false;  // whether the kernel holds the world
};

}  // namespace tablife
