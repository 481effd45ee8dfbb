// A circuit program (circuit_compiler.h) as machine code: the whole program
// straight through for one vector, values in registers (spilled to memory
// only when more are alive than there are registers), the planes computed
// once a vector and read from memory as operands. For AVX-512 (64-byte
// vectors, 29 zmm registers for values) every instruction is one vpternlogq
// and, where the processor has VBMI2, each shifted plane one vpshldq or
// vpshrdq; for AVX2 (32-byte vectors, 14 ymm registers) a multiplexer is
// three operations, the others one or two.
#pragma once

#include <cstdint>
#include <memory>

#include "core/circuit_compiler.h"

namespace tablife::circuit {

class Jit {
 public:
  virtual ~Jit() = default;
  // The vectors at offsets[0 .. count) of `out` from `in`, their changes
  // ORed into `diff` when it is not null, as the interpreter does
  // (circuit_body.h).
  virtual void Run(const uint8_t* in, uint8_t* out, uint8_t* diff, const int32_t* offsets, int count) = 0;
};

// The code for `program`, or null where it cannot be made (no AVX-512 or AVX2, or
// the system refuses executable memory): the interpreter runs it then.
std::unique_ptr<Jit> MakeAvx512Jit(const Program& program);
std::unique_ptr<Jit> MakeAvx2Jit(const Program& program);

}  // namespace tablife::circuit
