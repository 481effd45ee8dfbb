// The circuit evaluator compiled for AVX-512 (F, BW and VL), in this file
// only: eight 64-bit words a vector, each multiplexer one vpternlogq.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/avx512_region.h"
#include "core/circuit_compiler.h"
#include "core/circuit_kernel.h"
#include "core/world.h"

namespace tablife::circuit {

#if TABLIFE_AVX512_BUILD
TABLIFE_AVX512_BEGIN
namespace {
#define TABLIFE_CIRCUIT_LANES 8
#define TABLIFE_CIRCUIT_BATCH 8
#define TABLIFE_CIRCUIT_SWAP(v)                                                                                    \
  V(_mm512_shuffle_epi8(                                                                                           \
      (__m512i)(v), _mm512_set_epi64(0x08090a0b0c0d0e0fll, 0x0001020304050607ll, 0x08090a0b0c0d0e0fll,             \
                                     0x0001020304050607ll, 0x08090a0b0c0d0e0fll, 0x0001020304050607ll,             \
                                     0x08090a0b0c0d0e0fll, 0x0001020304050607ll)))
#define TABLIFE_CIRCUIT_TERNLOG(a, b, c, truth) \
  V(_mm512_ternarylogic_epi64((__m512i)(a), (__m512i)(b), (__m512i)(c), (truth)))
#define TABLIFE_CIRCUIT_BODY_NAMESPACE avx512_body
#include "core/circuit_body.h"
#undef TABLIFE_CIRCUIT_BODY_NAMESPACE
#undef TABLIFE_CIRCUIT_TERNLOG
#undef TABLIFE_CIRCUIT_SWAP
#undef TABLIFE_CIRCUIT_BATCH
#undef TABLIFE_CIRCUIT_LANES

void EvaluateAvx512(const Program& program, const uint8_t* in, uint8_t* out, uint8_t* diff,
                    const int32_t* offsets, int count, void* values) {
  avx512_body::Evaluate(program, in, out, diff, offsets, count, static_cast<avx512_body::V*>(values));
}
}  // namespace
TABLIFE_AVX512_END

const Evaluator Avx512Evaluator = {avx512_body::VectorBytes, avx512_body::Batch, EvaluateAvx512, MakeAvx512Jit};
#else
// Never chosen: CpuHas(CpuNeed::Avx512) is false in such a build.
const Evaluator Avx512Evaluator = PortableEvaluator;
#endif

}  // namespace tablife::circuit
