// The bitsliced generation step for Life-like tables: 64 cells per word, the
// neighbour counts formed by bitwise adders. One body, built twice: for
// baseline x86-64 (or any target) and with AVX2, chosen at run time.
#pragma once

#include <cstdint>

#include "core/rule_class.h"

namespace tablife::bitsliced {

// One generation of `rule` from grid into plane with the halo refresh and the
// copy-back, leaving exactly what the reference step leaves for the table of
// `rule`. The rule must not hold B0. `denseSteps` is the caller's memory of
// how dense the world was (0 at first); it only decides how much work is
// spent looking for empty rows, never the result.
void StepPortable(const LifeLikeRule& rule, uint8_t* grid, uint8_t* plane, int& denseSteps);
// StepAvx2 only where CpuHas(CpuNeed::Avx2).
void StepAvx2(const LifeLikeRule& rule, uint8_t* grid, uint8_t* plane, int& denseSteps);

}  // namespace tablife::bitsliced
