// The table kernel's row unit compiled for AVX2, in this file only; it runs
// only when the processor has AVX2.
#include <cstdint>
#include <cstring>

#include "core/avx2_region.h"
#include "core/table_kernel.h"
#include "core/world.h"

namespace tablife::table_body {

#if TABLIFE_AVX2_BUILD
TABLIFE_AVX2_BEGIN

#define TABLIFE_TABLE_LANES 16
// One vpmovzxbw from memory; the generic conversion takes five instructions.
#define TABLIFE_TABLE_WIDEN(p) \
  reinterpret_cast<U16v>(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))))
#define TABLIFE_TABLE_BODY_NAMESPACE avx2
#include "core/table_kernel_body.h"
#undef TABLIFE_TABLE_BODY_NAMESPACE
#undef TABLIFE_TABLE_LANES
#undef TABLIFE_TABLE_WIDEN

void UnitAvx2(const uint8_t* table, const uint8_t* grid, uint8_t* plane, int r) { avx2::Unit(table, grid, plane, r); }
unsigned TileRowAvx2(const uint8_t* table, const uint8_t* grid, uint8_t* plane, int r, int begin, int end) {
  return avx2::TileRow(table, grid, plane, r, begin, end);
}

TABLIFE_AVX2_END
#else

// Never chosen: CpuHas(CpuNeed::Avx2) is false in such a build.
void UnitAvx2(const uint8_t*, const uint8_t*, uint8_t*, int) {}
unsigned TileRowAvx2(const uint8_t*, const uint8_t*, uint8_t*, int, int, int) { return 0; }

#endif

}  // namespace tablife::table_body
