#include "core/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/bitsliced_kernel.h"
#include "core/reference_step.h"
#include "core/rule_class.h"
#include "core/table_kernel.h"
#include "core/world.h"
#include "core/display_plane.h"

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

using BitslicedStep = void (*)(const LifeLikeRule&, uint8_t*, uint8_t*, int&);

class BitslicedKernel final : public Kernel {
 public:
  BitslicedKernel(const char* name, BitslicedStep step, LifeLikeRule rule) : name_(name), step_(step), rule_(rule) {}
  const char* Name() const override { return name_; }
  void Step(uint8_t* grid, uint8_t* plane) override { step_(rule_, grid, plane, denseSteps_); }

 private:
  const char* name_;
  BitslicedStep step_;
  LifeLikeRule rule_;
  int denseSteps_ = 0;  // generations left before the body looks for quiet rows again
};

// What a table allows: every table runs on the reference; entry 0 = 0 also on
// the table kernel; an exact Life-like rule also bitsliced.
struct TableClass {
  bool entryZeroClear;
  std::optional<LifeLikeRule> lifeLike;
};

TableClass Classify(const uint8_t* table) { return {table[0] == 0, FindLifeLikeRule(table)}; }

// The concrete kernel for `name` ("auto" resolved to the best one), or the
// reason it cannot be had.
std::unique_ptr<Kernel> Build(std::string_view name, const uint8_t* table, std::string* why) {
  auto fail = [&](const std::string& reason) -> std::unique_ptr<Kernel> {
    if (why) *why = reason;
    return nullptr;
  };
  const bool known = name == "auto" || name == "reference" || name == "table" || name == "bitsliced" ||
                     name == "bitsliced-avx2" || name == "bitsliced-portable";
  if (!known) {
    std::string list;
    for (const std::string& k : KernelNames()) list += (list.empty() ? "" : ", ") + k;
    return fail("unknown kernel '" + std::string(name) + "' (the kernels are auto, " + list + ")");
  }
  if (name == "reference") return std::make_unique<ReferenceKernel>(table);

  const TableClass kind = Classify(table);
  const bool bitsliced = name == "bitsliced" || name == "bitsliced-avx2" || name == "bitsliced-portable";
  if (bitsliced || (name == "auto" && kind.lifeLike)) {
    if (!kind.lifeLike)
      return fail("kernel '" + std::string(name) +
                  "' cannot run this rule table: it is not one Life-like rule (without B0) in all three columns");
    const bool avx2 = bitsliced::Avx2Available();
    if (name == "bitsliced-avx2" && !avx2) return fail("kernel 'bitsliced-avx2' needs AVX2, which this processor lacks");
    if (name == "bitsliced-portable" || !avx2)
      return std::make_unique<BitslicedKernel>("bitsliced-portable", bitsliced::StepPortable, *kind.lifeLike);
    return std::make_unique<BitslicedKernel>("bitsliced-avx2", bitsliced::StepAvx2, *kind.lifeLike);
  }
  if (name == "table" || (name == "auto" && kind.entryZeroClear)) {
    if (!kind.entryZeroClear)
      return fail("kernel 'table' cannot run this rule table: its entry 0 is not 0");
    return MakeTableKernel(table);
  }
  return std::make_unique<ReferenceKernel>(table);  // auto, entry 0 set
}

std::unique_ptr<Kernel> activeKernel;

}  // namespace

std::vector<std::string> KernelNames() { return {"reference", "table", "bitsliced"}; }

std::vector<std::string> SupportedKernelVariants() {
  std::vector<std::string> names = {"reference", "table"};
  if (bitsliced::Avx2Available()) names.push_back("bitsliced-avx2");
  names.push_back("bitsliced-portable");
  return names;
}

bool KernelAccepts(std::string_view name, const uint8_t* table, std::string* why) {
  return Build(name, table, why) != nullptr;
}

std::unique_ptr<Kernel> MakeKernel(std::string_view name, const uint8_t* table, std::string* error) {
  return Build(name, table, error);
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
