// The layout of a rule table's index: a window of 3 rows and 5 columns around
// three cells of the middle row, and the 3 x 3 neighbourhood each of those
// three cells has in it. Everything that reads or builds tables goes through
// here, so the layout is written down once.
//
// Window bits 0 to 4 are its top row, 5 to 9 the middle row, 10 to 14 the
// bottom row; within a row the leftmost cell (column 0) is the highest bit.
// The entry of an index gives the next states of the middle-row cells of
// window columns 1, 2 and 3 in its bits 2, 1 and 0.
//
// A neighbourhood is numbered as rule maps (Golly's MAP strings) number it:
// cells row by row 0 1 2 / 3 4 5 / 6 7 8, north-west to south-east, 4 the
// centre, cell c at bit 8 - c.
#pragma once

namespace tablife {

inline constexpr int WindowRows = 3;
inline constexpr int WindowColumns = 5;
// The window columns whose middle cell an entry gives, 1 to 3.
inline constexpr int FirstEntryColumn = 1;
inline constexpr int LastEntryColumn = 3;

// The index bit of window cell (row 0 to 2, column 0 to 4).
constexpr unsigned WindowBit(int row, int column) { return unsigned(WindowColumns * row + (WindowColumns - 1) - column); }

// The state of window cell (row, column) in `index`.
constexpr unsigned WindowCell(unsigned index, int row, int column) { return (index >> WindowBit(row, column)) & 1u; }

// The bit of an entry that gives the next state of window column `column`'s
// middle cell.
constexpr unsigned EntryBit(int column) { return unsigned(LastEntryColumn - column); }

// The neighbourhood bit of the cell `dr` rows and `dc` columns from the
// north-west corner (each 0 to 2).
constexpr unsigned NeighbourhoodBit(int dr, int dc) { return unsigned(8 - (3 * dr + dc)); }

// The 3 x 3 neighbourhood of the middle-row cell of window column `column`
// (1 to 3) in the window `index`.
constexpr unsigned NeighbourhoodAt(unsigned index, int column) {
  unsigned k = 0;
  for (int dr = 0; dr < 3; ++dr)
    for (int dc = 0; dc < 3; ++dc) k |= WindowCell(index, dr, column - 1 + dc) << NeighbourhoodBit(dr, dc);
  return k;
}

// The other way: the window whose cells around column `column`'s middle cell
// are the neighbourhood `k` (0 to 511) and whose other cells are dead.
constexpr unsigned WindowWith(unsigned k, int column) {
  unsigned index = 0;
  for (int dr = 0; dr < 3; ++dr)
    for (int dc = 0; dc < 3; ++dc) index |= ((k >> NeighbourhoodBit(dr, dc)) & 1u) << WindowBit(dr, column - 1 + dc);
  return index;
}

}  // namespace tablife
