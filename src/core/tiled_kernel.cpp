#include "core/tiled_kernel.h"

#include <cstring>

#include "core/bit_count.h"

namespace tablife {

namespace {

constexpr int TileCount = TileBlocks * TileStrips;
// A generation in which this many tiles are to be computed is computed whole
// (and compared); when as many changed, the next DenseRun ones are computed
// whole without comparing.
constexpr int DenseTiles = TileCount * 9 / 10;
constexpr int DenseRun = 48;

// The blocks next to those of `set` and the set itself, the first block next
// to the last.
inline uint64_t WithNeighbours(uint64_t set) {
  const uint64_t up = ((set >> 1) | (set << (TileBlocks - 1))) & AllBlocks;
  const uint64_t down = ((set << 1) | (set >> (TileBlocks - 1))) & AllBlocks;
  return set | up | down;
}

// The tiles whose next state may differ from their state two generations
// before, given what changed in the newest generation.
TileSet Active(const TileChanges& c, int& count) {
  TileSet active;
  count = 0;
  for (int s = 0; s < TileStrips; ++s) {
    const int before = (s + TileStrips - 1) % TileStrips, after = (s + 1) % TileStrips;
    active.strip[s] = WithNeighbours(c.any.strip[s] | c.last.strip[before] | c.first.strip[after]);
    count += CountBits(active.strip[s]);
  }
  return active;
}

bool Unchanged(const TileChanges& c) {
  uint64_t any = 0;
  for (int s = 0; s < TileStrips; ++s) any |= c.any.strip[s] | c.first.strip[s] | c.last.strip[s];
  return any == 0;
}

TileChanges Everything() {
  TileChanges c;
  for (int s = 0; s < TileStrips; ++s) c.any.strip[s] = c.first.strip[s] = c.last.strip[s] = AllBlocks;
  return c;
}

}  // namespace

void TiledKernel::ComputeAllTracked(const uint8_t* in, uint8_t* out, TileChanges& changes) {
  TileSet all;
  for (uint64_t& s : all.strip) s = AllBlocks;
  ComputeTiles(in, out, all, changes);
}

void TiledKernel::Take(uint8_t* grid, uint8_t* plane) {
  Settled();
  grid_ = grid;
  plane_ = plane;
  std::memcpy(top_, plane, RowBytes);
  std::memcpy(bottom_, plane + (GridRows - 1) * RowBytes, RowBytes);
  lastCell_ = 0;
  advanced_ = 0;
  uint8_t* world = buffers_[current_].Row0() + RowBytes;
  constexpr size_t WorldBytes = size_t(WorldRows) * RowBytes;
  if (!valid_ || std::memcmp(world, grid + RowBytes, WorldBytes) != 0) {
    std::memcpy(world, grid + RowBytes, WorldBytes);
    haloFresh_[current_] = false;
    valid_ = true;
    computeAll_ = std::max(computeAll_, 1);
  }
}

void TiledKernel::Advance() {
  uint8_t* in = buffers_[current_].Row0();
  uint8_t* out = buffers_[current_ ^ 1].Row0();
  if (computeAll_ == 0 && Unchanged(changes_)) {
    // No tile of the newest generation differs from the one two before it:
    // the next generation is the one before, which `out` already holds.
  } else {
    Compute(in, out);
  }
  // A generation still in the making reports its last cell when settled.
  if (!started_) lastCell_ = static_cast<uint8_t>(lastCell_ | (out[(LastWorldRow + 1) * RowBytes - 1] & 1u));
  current_ ^= 1;
  ++advanced_;
}

void TiledKernel::Compute(uint8_t* in, uint8_t* out) {
  if (computeAll_ > 0 && StartAll(in, out)) {
    started_ = true;
    haloFresh_[current_] = true;  // renewed by the kernel as it computes
    haloFresh_[current_ ^ 1] = false;
    --computeAll_;
    changes_ = Everything();
    active_ = Active(changes_, activeCount_);
    return;
  }
  Settled();
  if (!haloFresh_[current_]) {
    RefreshHalo(buffers_[current_].Row0());
    haloFresh_[current_] = true;
  }
  haloFresh_[current_ ^ 1] = false;
  if (computeAll_ > 0) {
    ComputeAll(in, out);
    --computeAll_;
    changes_ = Everything();  // compare everything next time
    active_ = Active(changes_, activeCount_);
  } else {
    TileChanges changes;
    if (activeCount_ >= DenseTiles)
      ComputeAllTracked(in, out, changes);
    else if (activeCount_ > 0)
      ComputeTiles(in, out, active_, changes);
    changes_ = changes;
    active_ = Active(changes_, activeCount_);
    if (activeCount_ >= DenseTiles) computeAll_ = DenseRun;
  }
}

void TiledKernel::CopyNewestPlane(uint8_t* out) const {
  Settled();
  if (advanced_ == 0) {
    std::memcpy(out, plane_, PlaneBytes);
    return;
  }
  std::memcpy(out, top_, RowBytes);
  out[RowBytes - 1] = static_cast<uint8_t>(out[RowBytes - 1] | lastCell_);
  std::memcpy(out + RowBytes, buffers_[current_].Row0() + RowBytes, size_t(WorldRows) * RowBytes);
  std::memcpy(out + (GridRows - 1) * RowBytes, bottom_, RowBytes);
}

void TiledKernel::Publish() {
  Settled();
  if (advanced_ == 0) return;  // grid and plane still hold what was taken
  CopyNewestPlane(plane_);
  std::memcpy(grid_, plane_, PlaneBytes);
  const uint8_t* before = buffers_[current_ ^ 1].Row0();
  // The single halo bytes as the last generation's halo refresh left them,
  // from the generation before it.
  grid_[-1] = before[(LastWorldRow - 1) * RowBytes + RowBytes - 1];
  grid_[PlaneBytes] = before[2 * RowBytes];
  std::memcpy(top_, plane_, RowBytes);
  lastCell_ = 0;
  advanced_ = 0;
}

}  // namespace tablife
