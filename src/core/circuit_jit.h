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

// Machine code is made once per program and width and shared by every kernel
// of that program; each kernel gives it working memory of its own.
class Jit {
 public:
  virtual ~Jit() = default;
  // The working memory a kernel keeps for it (64-byte aligned), set up once.
  virtual size_t WorkBytes() const = 0;
  virtual void PrepareWork(uint8_t* work) const = 0;
  // The vectors at offsets[0 .. count) of `out` from `in`, their changes
  // ORed into `diff` when it is not null, as the interpreter does
  // (circuit_body.h).
  virtual void Run(const uint8_t* in, uint8_t* out, uint8_t* diff, const int32_t* offsets, int count,
                   uint8_t* work) const = 0;
};

// The code for `program`, or null where it cannot be made (no AVX-512 or
// AVX2, or the system refuses executable memory): the interpreter runs it
// then. The code of the last program asked for is remembered, so kernels
// made one after the other for one table share it.
std::shared_ptr<const Jit> MakeAvx512Jit(const std::shared_ptr<const Program>& program);
std::shared_ptr<const Jit> MakeAvx2Jit(const std::shared_ptr<const Program>& program);

}  // namespace tablife::circuit
