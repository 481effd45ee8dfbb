/*
 * Applies a Life-like rule cell by cell in two forms: to the 32,768 windows of a rule table, and
 * to a whole world that is unpacked from a grid, stepped and packed back.
 */
#include "support/life_model.h"

#include "core/window_layout.h"

namespace tablife::testing {

std::vector<uint8_t> MakeLifeTable(LifeRule rule) {
  std::vector<uint8_t> table(32768);
  for (int index = 0; index < 32768; ++index) {
    // cell(row, col): row 0 top .. 2 bottom, col 0 left .. 4 right.
    auto cell = [index](int row, int col) { return int(WindowCell(unsigned(index), row, col)); };
    int entry = 0;
    for (int col = 1; col <= 3; ++col) {
      int neighbours = 0;
      for (int dr = 0; dr < 3; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
          if (dr != 1 || dc != 0) neighbours += cell(dr, col + dc);
      // Column 1 goes in first and ends as bit 2, column 3 as bit 0; columns 0 and 4 serve as
      // neighbours only.
      entry = entry << 1 | rule.Next(cell(1, col), neighbours);
    }
    table[index] = static_cast<uint8_t>(entry);
  }
  return table;
}

LifeModel LifeModel::FromGrid(const uint8_t* grid) {
  LifeModel model;
  for (int k = 0; k < Cells; ++k) {
    const int byte = 80 + k / 8;  // the world starts at row 1
    model.cells_[k] = (grid[byte] >> (7 - k % 8)) & 1;
  }
  return model;
}

void LifeModel::ToGrid(uint8_t* grid) const {
  for (int k = 0; k < Cells; ++k) {
    uint8_t& byte = grid[80 + k / 8];
    const auto bit = static_cast<uint8_t>(0x80 >> (k % 8));
    byte = cells_[k] ? byte | bit : byte & static_cast<uint8_t>(~bit);
  }
}

void LifeModel::Step(LifeRule rule) {
  static constexpr int Offsets[8] = {-641, -640, -639, -1, 1, 639, 640, 641};
  // A second buffer, since the counts must see the old generation throughout.
  std::vector<uint8_t> next(Cells);
  for (int k = 0; k < Cells; ++k) {
    int neighbours = 0;
    // Adding Cells first keeps the left side of % from going negative: k = 0 with d = -641 reads
    // cell 305,279.
    for (int d : Offsets) neighbours += cells_[(k + d + Cells) % Cells];
    next[k] = rule.Next(cells_[k], neighbours);
  }
  cells_.swap(next);
}

}  // namespace tablife::testing
