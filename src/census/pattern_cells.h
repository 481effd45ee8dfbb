// Small patterns of the census: live cells at unwrapped coordinates, and how
// the world's rule steps them on their own. The world is a twisted torus
// whose cells, row after row, form one ring: cell (x, y) of the plane is
// world cell (640 y + x) mod 305,920, so a pattern that crosses an edge keeps
// coordinates that simply run on past it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/world.h"

namespace tablife {

struct Cell {
  int x = 0;
  int y = 0;
  auto operator<=>(const Cell&) const = default;
};

// Sorted by (x, y), no repeats.
using Cells = std::vector<Cell>;

inline constexpr int64_t RingCells = int64_t(WorldRows) * WorldColumns;

// The world cell of (x, y): 0 is column 0 of world row 1.
inline int64_t RingIndex(Cell c) {
  const int64_t i = (int64_t(c.y) * WorldColumns + c.x) % RingCells;
  return i < 0 ? i + RingCells : i;
}

struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
};
Box BoxOf(const Cells& cells);

// `cells` moved by (dx, dy), still sorted.
Cells Shifted(const Cells& cells, int dx, int dy);

// How far a cell's next state reads: the window's columns either side of a
// cell (3 for a 3 x 5 window table, 1 for a 3 x 3 rule) and rows (1).
struct Reach {
  int x = 1;
  int y = 1;
};

// The world's rule applied to patterns alone on an empty plane. A cell's next
// state is one bit of the table entry of a five-cell-wide window centred on
// it or on a neighbour, which one set by the cell's column within its byte
// (x mod 8), as the program's step computes whole bytes; so a table whose
// three columns differ moves a pattern differently at different columns.
class LocalRule {
 public:
  // `table` (RuleTableSize entries) must give entry 0 no live cell: the
  // empty plane stays empty.
  explicit LocalRule(const uint8_t* table);
  Cells Step(const Cells& cells) const;
  Reach ReachOf() const { return reach_; }
  // Whether the three columns follow one 3 x 3 rule, so that a pattern
  // behaves the same at every column.
  bool Uniform() const { return uniform_; }
  const uint8_t* Table() const { return table_.data(); }

 private:
  std::vector<uint8_t> table_;
  Reach reach_;
  bool uniform_ = false;
};

}  // namespace tablife
