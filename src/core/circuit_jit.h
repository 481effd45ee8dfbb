// A circuit program (circuit_compiler.h) as machine code for AVX-512: the
// whole program straight through for one 64-byte vector, values in zmm
// registers (spilled to memory only when more than 29 are alive), every
// instruction one vpternlogq whose plane operand comes from memory. Where
// the processor has VBMI2 the shifted planes take one vpshldq/vpshrdq each.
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

// The code for `program`, or null where it cannot be made (no AVX-512, or
// the system refuses executable memory): the interpreter runs it then.
std::unique_ptr<Jit> MakeAvx512Jit(const Program& program);

}  // namespace tablife::circuit
