// The circuit kernel: a table compiled into bitsliced multiplexers
// (circuit_compiler.h), evaluated over the world in buffers of its own with
// only changed tiles recomputed (tiled_kernel.h). It runs tables whose entry
// 0 is 0, with no entry bits above 2 and BDDs of at most NodeLimit nodes.
#pragma once

#include <cstdint>
#include <memory>

#include "core/circuit_compiler.h"
#include "core/circuit_jit.h"
#include "core/kernel.h"

namespace tablife {

namespace circuit {

// One instruction set's evaluator (circuit_body.h): the vectors at
// offsets[0 .. count) of `out` from `in`, with their changes ORed into `diff`
// when it is not null; `values` holds program.slots * batch vectors of
// vectorBytes, 64-byte aligned.
struct Evaluator {
  int vectorBytes;
  int batch;
  void (*evaluate)(const Program& program, const uint8_t* in, uint8_t* out, uint8_t* diff, const int32_t* offsets,
                   int count, void* values);
  // Machine code for a program of this vector width, or null: where it is
  // made it runs instead of `evaluate`.
  std::shared_ptr<const Jit> (*jit)(const std::shared_ptr<const Program>& program);
};

// Only where CpuHas(CpuNeed::Avx512), CpuHas(CpuNeed::Avx2).
extern const Evaluator Avx512Evaluator;
extern const Evaluator Avx2Evaluator;
extern const Evaluator PortableEvaluator;

}  // namespace circuit

// The kernel named `name` for `table`; null when the table does not compile
// under the node limit (another limit only for measuring where it lies).
// With `machineCode` false the evaluator's interpreter runs even where
// machine code could be made, as it does where it cannot.
std::unique_ptr<Kernel> MakeCircuitKernel(const char* name, const uint8_t* table, const circuit::Evaluator& evaluator,
                                          int limit = circuit::NodeLimit, bool machineCode = true);

}  // namespace tablife
