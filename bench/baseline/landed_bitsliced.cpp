// The bitsliced AVX2 step as it was before the kernels kept their own
// buffers: grid in, plane out, the halo refresh and the copy-back every
// generation. Built into the benchmarks only, so that the round harness
// compares today's kernel with it in one run. Frozen: it is the landed kernel
// that every new kernel is compared against round by round ("vs landed"), so
// it stays as it landed however the kernels in src/core change.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/avx2_region.h"
#include "core/rule_class.h"
#include "core/world.h"
#include "baseline/landed_bitsliced.h"

namespace tablife::bench {

#if TABLIFE_AVX2_BUILD
TABLIFE_AVX2_BEGIN

#define TABLIFE_BITSLICED_LANES 4
#define TABLIFE_BITSLICED_TESTZ(v) __builtin_ia32_ptestz256((__v4di)(v), (__v4di)(v))
#define TABLIFE_BITSLICED_AVG(a, b) V(_mm256_avg_epu8((__m256i)(a), (__m256i)(b)))
#define TABLIFE_BITSLICED_BODY_NAMESPACE landed_body
namespace {
#include "baseline/landed_bitsliced_body.h"
}  // namespace
#undef TABLIFE_BITSLICED_BODY_NAMESPACE
#undef TABLIFE_BITSLICED_LANES
#undef TABLIFE_BITSLICED_TESTZ
#undef TABLIFE_BITSLICED_AVG

void LandedStepAvx2(const LifeLikeRule& rule, uint8_t* grid, uint8_t* plane, int& denseSteps) {
  landed_body::Step(rule, grid, plane, denseSteps);
}

TABLIFE_AVX2_END
#else

void LandedStepAvx2(const LifeLikeRule&, uint8_t*, uint8_t*, int&) {}

#endif

}  // namespace tablife::bench
