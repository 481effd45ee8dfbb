// The bitsliced generation step for Life-like tables: 64 cells per word, the
// neighbour counts formed by bitwise adders. One body, built for
// baseline x86-64 (or any target), with AVX2 and with AVX-512, chosen at run
// time.
#pragma once

#include <cstdint>

#include "core/rule_class.h"
#include "core/tiled_kernel.h"

namespace tablife::bitsliced {

// World rows 1 to 478 of `out`, one generation of `rule` after `in` (whose
// halo is fresh): all of them, the tiles of `which` with what changed in
// them (tiled_kernel.h), or all of them with what changed in every tile. The
// rule must not hold B0.
void ComputeAllPortable(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out);
void ComputeTilesPortable(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, const TileSet& which,
                          TileChanges& changes);
void ComputeAllTrackedPortable(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, TileChanges& changes);
// The AVX2 builds only where CpuHas(CpuNeed::Avx2).
void ComputeAllAvx2(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out);
void ComputeTilesAvx2(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, const TileSet& which,
                      TileChanges& changes);
void ComputeAllTrackedAvx2(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, TileChanges& changes);
// The AVX-512 builds only where CpuHas(CpuNeed::Avx512).
void ComputeAllAvx512(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out);
void ComputeTilesAvx512(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, const TileSet& which,
                        TileChanges& changes);
void ComputeAllTrackedAvx512(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, TileChanges& changes);

}  // namespace tablife::bitsliced
