// What the processor offers beyond baseline x86-64, asked in one place. The
// whole build stays baseline; code for more opens an AVX2 region
// (core/avx2_region.h) and runs only where CpuHas says so.
#pragma once

namespace tablife {

enum class CpuNeed { None, Avx2 };

// Whether this build holds code for `need` and this processor can run it.
bool CpuHas(CpuNeed need);

}  // namespace tablife
