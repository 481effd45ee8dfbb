// Kernels that keep the world in two buffers of their own, one generation
// each, and compute only the tiles whose neighbourhood changed.
//
// A tile is a block of TileRows world rows (the last block is shorter) by a
// strip of bytes. Every byte of the next generation depends on the bytes next
// to it in memory order (one before, one after) in its own row and the rows
// above and below, so a tile's next state depends on its own bytes and the
// edge bytes of the tiles around it: the blocks above and below in its strip,
// and the last byte column of the strip before it and the first of the strip
// after it in those blocks. Memory order makes the strip before the first one
// the last strip (a row's first byte follows the last byte of the row before)
// and the block after the last one the first block (rows 0 and 479 stand in
// for rows 478 and 1).
//
// With generations g - 1 and g in the two buffers, generation g + 1 goes into
// the buffer that holds g - 1. A tile whose neighbourhood is the same in g as
// in g - 2 is the same in g + 1 as in g - 1, which that buffer already holds:
// it is passed over, so still lifes and blinkers cost nothing. The computed
// tiles are compared with what they replace, which gives the changes for the
// next generation; while almost every tile changes the kernel computes
// whole generations without comparing and looks again after a while.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/kernel.h"
#include "core/world.h"

namespace tablife {

inline constexpr int TileRows = 8;
inline constexpr int TileBlocks = (WorldRows + TileRows - 1) / TileRows;  // 60
inline constexpr int TileStrips = 3;
// Strip s is bytes TileStripBegin[s] to TileStripBegin[s + 1] - 1 of a row.
inline constexpr int TileStripBegin[TileStrips + 1] = {0, 32, 64, RowBytes};
static_assert(TileBlocks <= 64 && TileRows >= 2 && TileRows % 2 == 0);

inline constexpr uint64_t AllBlocks = (TileBlocks == 64 ? 0 : (1ull << TileBlocks)) - 1;

inline constexpr int BlockFirstRow(int block) { return 1 + TileRows * block; }
inline constexpr int BlockLastRow(int block) { return std::min(TileRows * (block + 1), WorldRows); }

// A set of tiles: per strip, bit k for block k.
struct TileSet {
  uint64_t strip[TileStrips] = {};
};

// What changed in the tiles of a generation against the generation before
// the one before: anywhere in the tile, in its first byte column, in its last.
struct TileChanges {
  TileSet any, first, last;
};

class TiledKernel : public Kernel {
 public:
  void Step(uint8_t* grid, uint8_t* plane) final {
    Take(grid, plane);
    Advance();
    Publish();
  }
  // A world equal to the one last published (or taken) keeps what the kernel
  // knows of it, so a publish now and then costs next to nothing.
  void Take(uint8_t* grid, uint8_t* plane) final;
  void Advance() final;
  void Publish() final;
  const uint8_t* NewestWorld() const final {
    Settled();
    return buffers_[current_].Row0();
  }
  void CopyNewestPlane(uint8_t* out) const final;

 protected:
  // World rows 1 to 478 of `out` from `in`, whose halo is fresh.
  virtual void ComputeAll(const uint8_t* in, uint8_t* out) = 0;
  // The tiles of `which` from `in` into `out`, with what changed in each of
  // them against what `out` held before (set in `changes`, which starts empty).
  virtual void ComputeTiles(const uint8_t* in, uint8_t* out, const TileSet& which, TileChanges& changes) = 0;
  // Every tile, as ComputeTiles would do them all.
  virtual void ComputeAllTracked(const uint8_t* in, uint8_t* out, TileChanges& changes);
  // A kernel that runs whole generations on threads of its own may start one
  // here instead of ComputeAll and return before it is done: from `in`, whose
  // halo it renews itself (the generation before may still be in the making),
  // into `out`. Returns false when it does not; ComputeAll then runs. Nothing
  // reads or writes the buffers again before Settle() has returned.
  virtual bool StartAll(uint8_t* in, uint8_t* out) {
    (void)in;
    (void)out;
    return false;
  }
  // Waits until every generation StartAll started is done; returns bit 0 of
  // the last byte of world row 478 of each of them, ORed (what the last cell
  // of row 0 takes in).
  virtual uint8_t Settle() const { return 0; }

 private:
  // One generation from `in` (buffer current_) into `out`.
  void Compute(uint8_t* in, uint8_t* out);
  // Waits for the generations StartAll started, if any.
  void Settled() const {
    if (!started_) return;
    lastCell_ = static_cast<uint8_t>(lastCell_ | Settle());
    started_ = false;
  }

  GridStorage buffers_[2]{};
  // Whether a buffer's halo is that of its world rows: it is renewed only
  // when the rows were written since.
  bool haloFresh_[2] = {};
  int current_ = 0;     // the buffer with the newest generation
  bool valid_ = false;  // whether it holds a world at all
  // Generations still to compute whole without comparing: the first after a
  // new world (the other buffer holds nothing to compare with), and a while
  // when the world is dense.
  int computeAll_ = 1;
  TileChanges changes_{};  // of the newest generation
  TileSet active_{};       // the tiles changes_ leaves to compute next
  int activeCount_ = 0;
  // What Step leaves in the plane's rows 0 and 479: what it held when taken,
  // and the last cell of row 0, which takes in the new last cell of row 478
  // every generation and is never cleared.
  uint8_t top_[RowBytes] = {}, bottom_[RowBytes] = {};
  mutable uint8_t lastCell_ = 0;
  // Whether StartAll started generations that Settle() has not yet waited for.
  mutable bool started_ = false;
  int64_t advanced_ = 0;  // generations since the take
};

}  // namespace tablife
