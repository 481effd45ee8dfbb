#include "census/pattern_cells.h"

#include <algorithm>
#include <cstring>

namespace tablife {

Box BoxOf(const Cells& cells) {
  Box box;
  if (cells.empty()) return box;
  box = {cells[0].x, cells[0].y, cells[0].x, cells[0].y};
  for (const Cell c : cells) {
    box.left = std::min(box.left, c.x);
    box.right = std::max(box.right, c.x);
    box.top = std::min(box.top, c.y);
    box.bottom = std::max(box.bottom, c.y);
  }
  return box;
}

Cells Shifted(const Cells& cells, int dx, int dy) {
  Cells moved(cells);
  for (Cell& c : moved) {
    c.x += dx;
    c.y += dy;
  }
  return moved;
}

namespace {

// Which window gives the cell at column x mod 8 its next state: the window
// centred `WindowOffset` columns away, and its bit (2 for the window's left
// output cell, 1 its centre, 0 its right). Of a byte's eight cells, cells 1
// to 3 and 4 to 6 are the three outputs of a window centred on cells 2 and 5;
// cell 0 is the right output of the window centred on the byte before's cell
// 7, whose centre output is that cell 7.
constexpr int WindowOffset[8] = {-1, 1, 0, -1, 1, 0, -1, 0};
constexpr int WindowBit[8] = {0, 2, 1, 0, 2, 1, 0, 1};

}  // namespace

LocalRule::LocalRule(const uint8_t* table) : table_(table, table + RuleTableSize) {
  // Each output bit reads only its 3 x 3 block when entries that differ
  // outside it agree; the three bits one rule when they agree with each other.
  bool block3 = true;
  bool same = true;
  for (unsigned index = 0; index < unsigned(RuleTableSize) && (block3 || same); ++index) {
    for (int bit = 0; bit < 3; ++bit) {
      // Bit b's cell reads window columns 2 - b to 4 - b, a row's bits b to
      // b + 2 (the leftmost column is bit 4).
      const unsigned rowMask = 7u << bit;
      const unsigned mask = rowMask | (rowMask << 5) | (rowMask << 10);
      const unsigned core = index & mask;
      if (((table_[index] >> bit) & 1) != ((table_[core] >> bit) & 1)) block3 = false;
    }
  }
  if (block3) {
    for (unsigned n = 0; n < 512 && same; ++n) {
      // n: three rows of three cells, high bit leftmost.
      unsigned at[3];
      for (int bit = 0; bit < 3; ++bit) {
        unsigned index = 0;
        for (int row = 0; row < 3; ++row) index |= ((n >> (3 * row)) & 7u) << (5 * row + bit);
        at[bit] = (table_[index] >> bit) & 1;
      }
      same = at[0] == at[1] && at[1] == at[2];
    }
  }
  uniform_ = block3 && same;
  reach_ = block3 ? Reach{1, 1} : Reach{3, 1};
}

Cells LocalRule::Step(const Cells& cells) const {
  if (cells.empty()) return {};
  const Box box = BoxOf(cells);
  // A dense copy, wide enough for every cell that can be born (a cell reads
  // at most three columns and one row away) and for the windows of those,
  // with blank rows above and below.
  constexpr int Margin = 6;
  const int left = box.left - Margin, top = box.top - 2;
  const int width = box.right - box.left + 1 + 2 * Margin;
  const int height = box.bottom - box.top + 1 + 4;
  thread_local std::vector<uint8_t> dense;
  thread_local std::vector<uint16_t> windows;
  dense.assign(size_t(width) * height, 0);
  for (const Cell c : cells) dense[size_t(c.y - top) * width + (c.x - left)] = 1;
  // Each row's five-cell window at every centre, leftmost cell in bit 4,
  // slid along the row; kept column by column, so that the next generation
  // comes out in (x, y) order.
  windows.assign(size_t(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = &dense[size_t(y) * width];
    unsigned bits = 0;
    for (int x = 0; x < width; ++x) {
      bits = ((bits << 1) | row[x]) & 31u;  // cells x - 4 .. x: the window centred on x - 2
      if (x >= 2) windows[size_t(x - 2) * height + size_t(y)] = static_cast<uint16_t>(bits);
    }
  }
  Cells next;
  for (int x = 3; x < width - 3; ++x) {
    const int column = ((x + left) % 8 + 8) % 8;
    const uint16_t* centre = &windows[size_t(x + WindowOffset[column]) * height];
    const int bit = WindowBit[column];
    for (int y = 1; y < height - 1; ++y) {
      if ((centre[y - 1] | centre[y] | centre[y + 1]) == 0) continue;
      const unsigned index = centre[y - 1] | (unsigned(centre[y]) << 5) | (unsigned(centre[y + 1]) << 10);
      if ((table_[index] >> bit) & 1) next.push_back({x + left, y + top});
    }
  }
  return next;
}

}  // namespace tablife
