// The bitsliced body for the build's baseline target.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/bitsliced_kernel.h"
#include "core/tiled_kernel.h"
#include "core/world.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tablife::bitsliced {

// Two 64-bit lanes make the 16-byte vector that the casts to __m128i below need.
#define TABLIFE_BITSLICED_LANES 2
#if defined(__SSE2__)
// Rounds up in each unsigned byte, (a + b + 1) >> 1, so 0 and 1 give 1; without SSE2 the macro
// stays undefined.
#define TABLIFE_BITSLICED_AVG(a, b) V(_mm_avg_epu8((__m128i)(a), (__m128i)(b)))
#endif
// Must be set before the include, which expands it.
#define TABLIFE_BITSLICED_BODY_NAMESPACE portable_body
namespace {
#include "core/bitsliced_body.h"
}  // namespace
#undef TABLIFE_BITSLICED_BODY_NAMESPACE
#undef TABLIFE_BITSLICED_LANES
#undef TABLIFE_BITSLICED_AVG

// The body has internal linkage, so other source files reach it through these wrappers.
void ComputeAllPortable(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out) { portable_body::ComputeAll(rule, in, out); }
void ComputeTilesPortable(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, const TileSet& which,
                     TileChanges& changes) {
  portable_body::ComputeTiles(rule, in, out, which, changes);
}
void ComputeAllTrackedPortable(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, TileChanges& changes) {
  portable_body::ComputeAllTracked(rule, in, out, changes);
}

}  // namespace tablife::bitsliced
