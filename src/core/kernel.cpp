#include "core/kernel.h"

#include <cstdio>
#include <cstdlib>

#include "core/reference_step.h"
#include "core/world.h"
#include "display/display_plane.h"

namespace tablife {

namespace {

class ReferenceKernel final : public Kernel {
 public:
  explicit ReferenceKernel(const uint8_t* table) : table_(table) {}
  const char* Name() const override { return "reference"; }
  void Step(uint8_t* grid, uint8_t* plane) override { ReferenceStep(table_, grid, plane, pendingCarry); }

 private:
  const uint8_t* table_;
};

std::unique_ptr<Kernel> activeKernel;

}  // namespace

std::vector<std::string> KernelNames() { return {"reference"}; }

std::unique_ptr<Kernel> MakeKernel(std::string_view name, const uint8_t* table, std::string* error) {
  if (name == "auto" || name == "reference") return std::make_unique<ReferenceKernel>(table);
  if (error) *error = "unknown kernel '" + std::string(name) + "'";
  return nullptr;
}

void SelectKernel(std::string_view name) {
  std::string error;
  activeKernel = MakeKernel(name, RuleTable, &error);
  if (!activeKernel) {
    std::fprintf(stderr, "tablife: %s\n", error.c_str());
    std::abort();
  }
}

Kernel& ActiveKernel() { return *activeKernel; }

void StepGeneration() { activeKernel->Step(CellGrid, DisplayPlane); }

}  // namespace tablife
