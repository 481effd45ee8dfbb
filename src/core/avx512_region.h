// The one way to compile code for AVX-512 (F, BW and VL) in this otherwise
// baseline build, as core/avx2_region.h does for AVX2:
//
//   #include "core/avx512_region.h"   // at file scope, before any namespace
//   #if TABLIFE_AVX512_BUILD
//   TABLIFE_AVX512_BEGIN
//   ... functions compiled for AVX-512 ...
//   TABLIFE_AVX512_END
//   #endif
//
// Such code may run only where CpuHas(CpuNeed::Avx512) (core/cpu_features.h).
#pragma once

#include "core/avx2_region.h"

#if TABLIFE_AVX2_BUILD
#define TABLIFE_AVX512_BUILD 1
#if defined(__clang__)
#define TABLIFE_AVX512_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx2,avx512f,avx512bw,avx512vl\"))), apply_to = function)")
#define TABLIFE_AVX512_END _Pragma("clang attribute pop")
#else
#define TABLIFE_AVX512_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,avx512f,avx512bw,avx512vl\")")
#define TABLIFE_AVX512_END _Pragma("GCC pop_options")
#endif
#else
#define TABLIFE_AVX512_BUILD 0
#endif
