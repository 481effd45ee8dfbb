// The bitsliced body for the build's baseline target.
#include <cstdint>
#include <cstring>

#include "core/bitsliced_kernel.h"
#include "core/world.h"

namespace tablife::bitsliced {

#define TABLIFE_BITSLICED_LANES 2
#define TABLIFE_BITSLICED_BODY_NAMESPACE portable_body
namespace {
#include "core/bitsliced_body.h"
}  // namespace
#undef TABLIFE_BITSLICED_BODY_NAMESPACE
#undef TABLIFE_BITSLICED_LANES

void StepPortable(const LifeLikeRule& rule, uint8_t* grid, uint8_t* plane, int& denseSteps) {
  portable_body::Step(rule, grid, plane, denseSteps);
}

}  // namespace tablife::bitsliced
