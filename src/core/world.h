// The world's program-wide state: the cell grid with its halo, the rule table,
// the carry between byte positions and the generation count.
#pragma once

#include <cstdint>

namespace tablife {

inline constexpr int GridRows = 480;
inline constexpr int RowBytes = 80;
inline constexpr int PlaneBytes = GridRows * RowBytes;  // 38,400
inline constexpr int RuleTableSize = 32768;
inline constexpr int WorldRows = GridRows - 2;           // rows 1 to 478
inline constexpr int FirstWorldRow = 1;
inline constexpr int LastWorldRow = GridRows - 2;
inline constexpr int WorldColumns = RowBytes * 8;        // 640
inline constexpr int WorldCells = WorldRows * RowBytes * 8;  // 305,920

// A grid is 38,402 contiguous bytes: the byte before row 0, rows 0 to 479 of
// 80 bytes, the byte after row 479. Code addresses it through a pointer to
// row 0, byte 0 (offset 0), so grid[-1] and grid[PlaneBytes] are the two
// single halo bytes. The storage keeps rows 0..479 64-byte aligned, with
// padding around the 38,402 bytes so that word-wide kernels may read a little
// beyond them.
struct alignas(64) GridStorage {
  static constexpr int Lead = 64;
  uint8_t bytes[Lead + PlaneBytes + 64];
  uint8_t* Row0() { return bytes + Lead; }
  const uint8_t* Row0() const { return bytes + Lead; }
};

// Renews the halo: row 478 into row 0, row 1 into row 479, the last byte of
// row 477 into the byte before row 0, the first byte of row 2 into the byte
// after row 479. Afterwards every neighbour of every world cell is a fixed
// memory distance away.
void RefreshHalo(uint8_t* grid);

// The live cells of world rows 1 to 478 of a plane or grid (offset 0 = row 0).
int64_t WorldPopulation(const uint8_t* rows);

// Program-wide state of the running program.
extern GridStorage cellGridStorage;
extern uint8_t* const CellGrid;  // offset 0 of cellGridStorage
extern uint8_t* RuleTable;       // 32,768 entries, reserved by the run loop
extern uint16_t pendingCarry;
// Counts in 64 bits: at this engine's speed 2^31 generations take hours, and a
// wrapped, negative count would be plainly wrong.
extern int64_t generationCount;

}  // namespace tablife
