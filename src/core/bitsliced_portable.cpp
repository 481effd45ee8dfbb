// The bitsliced body for the build's baseline target.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/bitsliced_kernel.h"
#include "core/world.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tablife::bitsliced {

#define TABLIFE_BITSLICED_LANES 2
#if defined(__SSE2__)
#define TABLIFE_BITSLICED_AVG(a, b) V(_mm_avg_epu8((__m128i)(a), (__m128i)(b)))
#endif
#define TABLIFE_BITSLICED_BODY_NAMESPACE portable_body
namespace {
#include "core/bitsliced_body.h"
}  // namespace
#undef TABLIFE_BITSLICED_BODY_NAMESPACE
#undef TABLIFE_BITSLICED_LANES
#undef TABLIFE_BITSLICED_AVG

void StepPortable(const LifeLikeRule& rule, uint8_t* grid, uint8_t* plane, int& denseSteps) {
  portable_body::Step(rule, grid, plane, denseSteps);
}

}  // namespace tablife::bitsliced
