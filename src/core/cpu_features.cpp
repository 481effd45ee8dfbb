#include "core/cpu_features.h"

#include "core/avx2_region.h"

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
  }
  return false;
}

}  // namespace tablife
