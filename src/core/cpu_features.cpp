/*
 * Answers whether code for an instruction set may run, which takes both a build that holds it and
 * a processor that reports the features at run time.
 */
#include "core/cpu_features.h"

#include "core/avx512_region.h"

namespace tablife {

bool CpuHas(CpuNeed need) {
  switch (need) {
    case CpuNeed::None: return true;
    case CpuNeed::Avx2:
#if TABLIFE_AVX2_BUILD
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
    case CpuNeed::Avx512:
#if TABLIFE_AVX512_BUILD
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl");
#else
      return false;
#endif
  }
  return false;
}

}  // namespace tablife
