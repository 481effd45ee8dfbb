// What the processor offers beyond baseline x86-64, asked in one place. The
// whole build stays baseline; code for more opens an AVX2 or AVX-512 region
// (core/avx2_region.h, core/avx512_region.h) and runs only where CpuHas says
// so.
#pragma once

namespace tablife {

// Avx512: AVX-512 F, BW and VL together.
enum class CpuNeed { None, Avx2, Avx512 };

// Whether this build holds code for `need` and this processor can run it.
bool CpuHas(CpuNeed need);

}  // namespace tablife
