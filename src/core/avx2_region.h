// The one way to compile code for AVX2 in this otherwise baseline build:
//
//   #include "core/avx2_region.h"   // at file scope, before any namespace
//   #if TABLIFE_AVX2_BUILD
//   TABLIFE_AVX2_BEGIN
//   ... functions compiled for AVX2 ...
//   TABLIFE_AVX2_END
//   #endif
//
// Such code may run only where CpuHas(CpuNeed::Avx2) (core/cpu_features.h).
// TABLIFE_AVX2_BUILD is 0 where the compiler cannot target AVX2 per function;
// the caller then has no AVX2 body, and CpuHas says so.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TABLIFE_AVX2_BUILD 1
// The intrinsics header must be seen at file scope, outside the region: it
// declares functions of its own with their own targets.
#include <immintrin.h>
#if defined(__clang__)
#define TABLIFE_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define TABLIFE_AVX2_END _Pragma("clang attribute pop")
#else
#define TABLIFE_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define TABLIFE_AVX2_END _Pragma("GCC pop_options")
#endif
#else
#define TABLIFE_AVX2_BUILD 0
#endif
