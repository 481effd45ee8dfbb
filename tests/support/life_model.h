// An independent model of the world for tests: one byte per cell, the eight
// neighbours of cell k being k +- 1, k +- 640 and k +- 640 +- 1 modulo 305,920,
// and a Life-like rule given by birth and survival counts. Nothing here shares
// code with the engine.
#pragma once

#include <cstdint>
#include <vector>

namespace tablife::testing {

struct LifeRule {
  uint16_t birth;    // bit n: a dead cell with n live neighbours is born
  uint16_t survive;  // bit n: a live cell with n live neighbours lives on
  bool Next(bool live, int neighbours) const { return ((live ? survive : birth) >> neighbours) & 1; }
};

inline constexpr LifeRule Conway{1u << 3, (1u << 2) | (1u << 3)};

// The 32,768-entry table that applies `rule` to window columns 1, 2 and 3.
std::vector<uint8_t> MakeLifeTable(LifeRule rule);

class LifeModel {
 public:
  static constexpr int Width = 640;
  static constexpr int Height = 478;
  static constexpr int Cells = Width * Height;

  // From rows 1..478 of a grid (pointer to row 0, byte 0).
  static LifeModel FromGrid(const uint8_t* grid);
  bool Get(int row, int col) const { return cells_[(row - 1) * Width + col]; }  // row 1..478
  void Set(int row, int col, bool live) { cells_[(row - 1) * Width + col] = live; }
  void Step(LifeRule rule);
  // Writes rows 1..478 into a grid.
  void ToGrid(uint8_t* grid) const;
  bool operator==(const LifeModel&) const = default;

 private:
  std::vector<uint8_t> cells_ = std::vector<uint8_t>(Cells);
};

}  // namespace tablife::testing
