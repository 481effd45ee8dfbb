// The circuit evaluator for the build's baseline target: one 64-bit word a
// vector.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/circuit_compiler.h"
#include "core/circuit_kernel.h"
#include "core/world.h"

namespace tablife::circuit {

namespace {
// These four macros are the settings the included body is built with, so they must stand before
// the include. One lane makes a vector 8 bytes, and a batch of 32 gives each slot 32 * 8 = 256
// bytes.
#define TABLIFE_CIRCUIT_LANES 1
#define TABLIFE_CIRCUIT_BATCH 32
// A little-endian load puts the leftmost byte lowest. Swapping puts it highest, so the word's bits
// run in column order.
#define TABLIFE_CIRCUIT_SWAP(v) (V{__builtin_bswap64((v)[0])})
#define TABLIFE_CIRCUIT_BODY_NAMESPACE portable_body
#include "core/circuit_body.h"
#undef TABLIFE_CIRCUIT_BODY_NAMESPACE
#undef TABLIFE_CIRCUIT_SWAP
#undef TABLIFE_CIRCUIT_BATCH
#undef TABLIFE_CIRCUIT_LANES

void EvaluatePortable(const Program& program, const uint8_t* in, uint8_t* out, uint8_t* diff,
                      const int32_t* offsets, int count, void* values) {
  portable_body::Evaluate(program, in, out, diff, offsets, count, static_cast<portable_body::V*>(values));
}
}  // namespace

// With no machine code maker, CircuitKernel falls to `evaluate` whatever `machineCode` says.
const Evaluator PortableEvaluator = {portable_body::VectorBytes, portable_body::Batch, EvaluatePortable, nullptr};

}  // namespace tablife::circuit
