// The circuit evaluator compiled for AVX2, in this file only: four 64-bit
// words a vector, each multiplexer three operations.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/avx2_region.h"
#include "core/circuit_compiler.h"
#include "core/circuit_kernel.h"
#include "core/world.h"

namespace tablife::circuit {

#if TABLIFE_AVX2_BUILD
TABLIFE_AVX2_BEGIN
namespace {
#define TABLIFE_CIRCUIT_LANES 4
#define TABLIFE_CIRCUIT_BATCH 16
#define TABLIFE_CIRCUIT_SWAP(v)                                                                                \
  V(_mm256_shuffle_epi8((__m256i)(v), _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, \
                                                       6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8)))
#define TABLIFE_CIRCUIT_BODY_NAMESPACE avx2_body
#include "core/circuit_body.h"
#undef TABLIFE_CIRCUIT_BODY_NAMESPACE
#undef TABLIFE_CIRCUIT_SWAP
#undef TABLIFE_CIRCUIT_BATCH
#undef TABLIFE_CIRCUIT_LANES

void EvaluateAvx2(const Program& program, const uint8_t* in, uint8_t* out, uint8_t* diff, const int32_t* offsets,
                  int count, void* values) {
  avx2_body::Evaluate(program, in, out, diff, offsets, count, static_cast<avx2_body::V*>(values));
}
}  // namespace
TABLIFE_AVX2_END

const Evaluator Avx2Evaluator = {avx2_body::VectorBytes, avx2_body::Batch, EvaluateAvx2, MakeAvx2Jit};
#else
// Never chosen: CpuHas(CpuNeed::Avx2) is false in such a build.
const Evaluator Avx2Evaluator = PortableEvaluator;
#endif

}  // namespace tablife::circuit
