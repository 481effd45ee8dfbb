// The bitsliced body compiled for AVX2, in this file only; the rest of the
// build stays baseline x86-64 and this code runs only when the processor has
// AVX2.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/avx2_region.h"
#include "core/bitsliced_kernel.h"
#include "core/tiled_kernel.h"
#include "core/world.h"

namespace tablife::bitsliced {

#if TABLIFE_AVX2_BUILD
TABLIFE_AVX2_BEGIN

#define TABLIFE_BITSLICED_LANES 4
#define TABLIFE_BITSLICED_TESTZ(v) __builtin_ia32_ptestz256((__v4di)(v), (__v4di)(v))
#define TABLIFE_BITSLICED_AVG(a, b) V(_mm256_avg_epu8((__m256i)(a), (__m256i)(b)))
#define TABLIFE_BITSLICED_PAIRLOAD(low, high) \
  V(_mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)(low))), \
                            _mm_loadu_si128((const __m128i*)(high)), 1))
#define TABLIFE_BITSLICED_BODY_NAMESPACE avx2_body
namespace {
#include "core/bitsliced_body.h"
}  // namespace
#undef TABLIFE_BITSLICED_BODY_NAMESPACE
#undef TABLIFE_BITSLICED_LANES
#undef TABLIFE_BITSLICED_TESTZ
#undef TABLIFE_BITSLICED_AVG
#undef TABLIFE_BITSLICED_PAIRLOAD

void ComputeAllAvx2(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out) { avx2_body::ComputeAll(rule, in, out); }
void ComputeTilesAvx2(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, const TileSet& which,
                     TileChanges& changes) {
  avx2_body::ComputeTiles(rule, in, out, which, changes);
}
void ComputeAllTrackedAvx2(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, TileChanges& changes) {
  avx2_body::ComputeAllTracked(rule, in, out, changes);
}

TABLIFE_AVX2_END
#else

// Never chosen: CpuHas(CpuNeed::Avx2) is false in such a build.
void ComputeAllAvx2(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out) { ComputeAllPortable(rule, in, out); }
void ComputeTilesAvx2(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, const TileSet& which,
                      TileChanges& changes) {
  ComputeTilesPortable(rule, in, out, which, changes);
}
void ComputeAllTrackedAvx2(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, TileChanges& changes) {
  ComputeAllTrackedPortable(rule, in, out, changes);
}

#endif

}  // namespace tablife::bitsliced
