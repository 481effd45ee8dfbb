// The bitsliced step compiled for AVX-512, in this file only; the rest of the
// build stays baseline x86-64 and this code runs only when the processor has
// AVX-512 F, BW and VL.
//
// A row is 80 bytes: one 64-byte vector (the tile strips 0 and 1) and 16
// bytes. The vector strip is the body's strip at eight lanes, where every
// neighbour plane is two quadword shifts and one vpternlogq select and every
// adder bit one vpternlogq. The last 16 bytes are the four-lane body's far
// pairs (rows r and r + 239 in one 32-byte vector), also with vpternlogq.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/avx512_region.h"
#include "core/bitsliced_kernel.h"
#include "core/tiled_kernel.h"
#include "core/world.h"

namespace tablife::bitsliced {

#if TABLIFE_AVX512_BUILD
TABLIFE_AVX512_BEGIN

#define TABLIFE_BITSLICED_LANES 8
#define TABLIFE_BITSLICED_TERNLOG(a, b, c, truth) \
  V(_mm512_ternarylogic_epi64((__m512i)(a), (__m512i)(b), (__m512i)(c), (truth)))
#define TABLIFE_BITSLICED_TESTZ(v) (_mm512_test_epi64_mask((__m512i)(v), (__m512i)(v)) == 0)
#define TABLIFE_BITSLICED_BODY_NAMESPACE wide_body
namespace {
#include "core/bitsliced_body.h"
}  // namespace
#undef TABLIFE_BITSLICED_BODY_NAMESPACE
#undef TABLIFE_BITSLICED_LANES
#undef TABLIFE_BITSLICED_TESTZ
#undef TABLIFE_BITSLICED_TERNLOG

#define TABLIFE_BITSLICED_LANES 4
#define TABLIFE_BITSLICED_TERNLOG(a, b, c, truth) \
  V(_mm256_ternarylogic_epi64((__m256i)(a), (__m256i)(b), (__m256i)(c), (truth)))
#define TABLIFE_BITSLICED_TESTZ(v) __builtin_ia32_ptestz256((__v4di)(v), (__v4di)(v))
#define TABLIFE_BITSLICED_PAIRLOAD(low, high) \
  V(_mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)(low))), \
                            _mm_loadu_si128((const __m128i*)(high)), 1))
#define TABLIFE_BITSLICED_BODY_NAMESPACE half_body
namespace {
#include "core/bitsliced_body.h"
}  // namespace
#undef TABLIFE_BITSLICED_BODY_NAMESPACE
#undef TABLIFE_BITSLICED_LANES
#undef TABLIFE_BITSLICED_TESTZ
#undef TABLIFE_BITSLICED_PAIRLOAD
#undef TABLIFE_BITSLICED_TERNLOG

namespace {

static_assert(wide_body::VectorBytes == TileStripBegin[2] && TileStripBegin[1] == wide_body::VectorBytes / 2);
static_assert(half_body::VectorBytes == 32 && RowBytes - TileStripBegin[2] == 16);

// One rule in both bodies' vectors.
template <class Wide, class Half>
struct Rules {
  Wide wide;
  Half half;
};

// What changed in the first two strips of a block, from the gathered diff of
// its rows: bytes 0 to 31 are strip 0, bytes 32 to 63 strip 1.
inline void FlushWide(TileChanges& changes, int block, wide_body::V diff) {
  using wide_body::Changed;
  const uint64_t low = diff[0] | diff[1] | diff[2] | diff[3], high = diff[4] | diff[5] | diff[6] | diff[7];
  wide_body::Flush(changes, 0, block, low != 0, Changed(diff, 0), Changed(diff, 31));
  wide_body::Flush(changes, 1, block, high != 0, Changed(diff, 32), Changed(diff, 63));
}

template <class R>
void Whole(const R& rules, const uint8_t* in, uint8_t* out) {
  wide_body::OutputStrip<wide_body::VectorBytes>(rules.wide, in, out, 0, FirstWorldRow, LastWorldRow);
  half_body::OutputFarPairStrip(rules.half, in, out);
}

template <class R>
void WholeTracked(const R& rules, const uint8_t* in, uint8_t* out, TileChanges& changes) {
  int row = FirstWorldRow;
  wide_body::V acc{};
  wide_body::OutputStrip<wide_body::VectorBytes, true>(rules.wide, in, out, 0, FirstWorldRow, LastWorldRow,
                                                       [&](wide_body::V d) {
                                                         acc |= d;
                                                         if (row % TileRows == 0 || row == LastWorldRow) {
                                                           FlushWide(changes, (row - 1) / TileRows, acc);
                                                           acc = wide_body::V{};
                                                         }
                                                         ++row;
                                                       });
  half_body::TrackedFarPairStrip(rules.half, in, out, changes);
}

// A block whose first two tiles are both asked for is one run of 64-byte
// vectors; a lone tile of them, and every tile of the last strip, goes
// through the four-lane body.
template <class R>
void SomeTiles(const R& rules, const uint8_t* in, uint8_t* out, const TileSet& which, TileChanges& changes) {
  const uint64_t both = which.strip[0] & which.strip[1];
  for (uint64_t set = both; set; set &= set - 1) {
    const int block = __builtin_ctzll(set);
    wide_body::V acc{};
    wide_body::OutputStrip<wide_body::VectorBytes, true>(rules.wide, in, out, 0, BlockFirstRow(block),
                                                         BlockLastRow(block), [&](wide_body::V d) { acc |= d; });
    FlushWide(changes, block, acc);
  }
  for (int s = 0; s < TileStrips; ++s)
    for (uint64_t set = which.strip[s] & ~(s < 2 ? both : 0); set; set &= set - 1)
      half_body::Tile(rules.half, in, out, s, __builtin_ctzll(set), changes);
}

using ConwayRules = Rules<wide_body::Conway, half_body::Conway>;
struct AnyRules : Rules<wide_body::AnyLifeLike, half_body::AnyLifeLike> {
  explicit AnyRules(const LifeLikeRule& rule)
      : Rules<wide_body::AnyLifeLike, half_body::AnyLifeLike>{wide_body::AnyLifeLike(rule),
                                                               half_body::AnyLifeLike(rule)} {}
};

}  // namespace

void ComputeAllAvx512(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out) {
  if (wide_body::IsConway(rule))
    Whole(ConwayRules{}, in, out);
  else
    Whole(AnyRules(rule), in, out);
}
void ComputeTilesAvx512(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, const TileSet& which,
                        TileChanges& changes) {
  if (wide_body::IsConway(rule))
    SomeTiles(ConwayRules{}, in, out, which, changes);
  else
    SomeTiles(AnyRules(rule), in, out, which, changes);
}
void ComputeAllTrackedAvx512(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, TileChanges& changes) {
  if (wide_body::IsConway(rule))
    WholeTracked(ConwayRules{}, in, out, changes);
  else
    WholeTracked(AnyRules(rule), in, out, changes);
}

TABLIFE_AVX512_END
#else

// Never chosen: CpuHas(CpuNeed::Avx512) is false in such a build.
void ComputeAllAvx512(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out) { ComputeAllPortable(rule, in, out); }
void ComputeTilesAvx512(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, const TileSet& which,
                        TileChanges& changes) {
  ComputeTilesPortable(rule, in, out, which, changes);
}
void ComputeAllTrackedAvx512(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, TileChanges& changes) {
  ComputeAllTrackedPortable(rule, in, out, changes);
}

#endif

}  // namespace tablife::bitsliced
