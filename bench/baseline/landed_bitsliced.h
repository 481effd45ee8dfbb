// The landed bitsliced AVX2 step (see landed_bitsliced.cpp), frozen as the
// baseline the round harness compares the kernels with; call it only where
// CpuHas(CpuNeed::Avx2).
#pragma once

#include <cstdint>

#include "core/rule_class.h"

namespace tablife::bench {

void LandedStepAvx2(const LifeLikeRule& rule, uint8_t* grid, uint8_t* plane, int& denseSteps);

}  // namespace tablife::bench
