// The table kernel's row unit compiled for AVX2, in this file only; it runs
// only when the processor has AVX2.
#include <cstdint>
#include <cstring>

#include "core/table_kernel.h"
#include "core/world.h"

namespace tablife::table_body {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#define TABLIFE_TABLE_LANES 16
#define TABLIFE_TABLE_BODY_NAMESPACE avx2
#include "core/table_kernel_body.h"
#undef TABLIFE_TABLE_BODY_NAMESPACE
#undef TABLIFE_TABLE_LANES

void UnitAvx2(const uint8_t* table, const uint8_t* grid, uint8_t* plane, int r) { avx2::Unit(table, grid, plane, r); }

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool Avx2Available() { return __builtin_cpu_supports("avx2"); }

#else

void UnitAvx2(const uint8_t*, const uint8_t*, uint8_t*, int) {}
bool Avx2Available() { return false; }

#endif

}  // namespace tablife::table_body
