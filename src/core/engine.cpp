#include "core/engine.h"

#include "core/display_plane.h"

namespace tablife {

// An engine's own world: the plane in padded storage like the grid, so that
// the kernels may read as far past either as they do in the program.
struct Engine::Storage {
  GridStorage grid{};
  GridStorage plane{};
  uint8_t table[RuleTableSize] = {};
  uint8_t* tablePointer = table;
  uint16_t carry = 0;
  int64_t generation = 0;
};

Engine::Engine() : own_(std::make_unique<Storage>()) {
  grid_ = own_->grid.Row0();
  plane_ = own_->plane.Row0();
  table_ = &own_->tablePointer;
  carry_ = &own_->carry;
  generation_ = &own_->generation;
}

Engine::Engine(uint8_t* grid, uint8_t* plane, uint8_t** table, uint16_t* carry, int64_t* generation)
    : grid_(grid), plane_(plane), table_(table), carry_(carry), generation_(generation) {}

Engine::~Engine() = default;

Engine& Engine::Program() {
  // Never destroyed: the window thread may still ask for frames while the
  // process ends.
  static Engine& program = *new Engine(CellGrid, DisplayPlane, &RuleTable, &pendingCarry, &generationCount);
  return program;
}

bool Engine::ChooseKernel(std::string_view name, std::string* error, const KernelOptions& options) {
  KernelOptions chosen = options;
  if (!chosen.carry) chosen.carry = carry_;
  std::unique_ptr<Kernel> kernel = MakeKernel(name, Table(), error, chosen);
  if (!kernel) return false;
  Publish();  // the new kernel starts from the world as it now stands
  kernel_ = std::move(kernel);
  return true;
}

void Engine::Hold() {
  kernel_->Take(grid_, plane_);
  held_ = true;
}

const uint8_t* PublishedDisplayPlane() {
  Engine::Program().Publish();
  return DisplayPlane;
}

int64_t Engine::Population() const { return WorldPopulation(plane_); }

}  // namespace tablife
