// The window layout: the cells where the layout puts them, and the two
// directions between a window and a column's neighbourhood undo each other.
#include "core/window_layout.h"

#include <gtest/gtest.h>

namespace tablife {
namespace {

TEST(WindowLayout, CellsSitWhereTheLayoutSays) {
  // The top row is bits 0 to 4, its leftmost cell bit 4; the bottom row's
  // rightmost cell bit 10.
  EXPECT_EQ(WindowBit(0, 0), 4u);
  EXPECT_EQ(WindowBit(0, 4), 0u);
  EXPECT_EQ(WindowBit(1, 2), 7u);
  EXPECT_EQ(WindowBit(2, 4), 10u);
  EXPECT_EQ(WindowBit(2, 0), 14u);
  EXPECT_EQ(EntryBit(1), 2u);
  EXPECT_EQ(EntryBit(3), 0u);
  // Column 1's north-west is the window's top-left cell; column 3's
  // south-east its bottom-right; a column's centre is neighbourhood bit 4.
  EXPECT_EQ(NeighbourhoodAt(1u << 4, 1), 0x100u);
  EXPECT_EQ(NeighbourhoodAt(1u << 10, 3), 0x001u);
  for (int column = 1; column <= 3; ++column) EXPECT_EQ(NeighbourhoodAt(1u << WindowBit(1, column), column), 0x010u);
  // Window columns 0, 1, 3 and 4 live: the middle column's neighbourhood has
  // its west and east columns, and none of the outer window columns.
  EXPECT_EQ(NeighbourhoodAt(WindowWith(0x1FF, 1) ^ WindowWith(0x1FF, 3), 2), 0b101'101'101u);
  EXPECT_EQ(WindowWith(0x1FF, 2), 0b011100111001110u);
}

TEST(WindowLayout, WindowAndNeighbourhoodRoundTrip) {
  for (int column = FirstEntryColumn; column <= LastEntryColumn; ++column) {
    for (unsigned k = 0; k < 512; ++k) ASSERT_EQ(NeighbourhoodAt(WindowWith(k, column), column), k) << column;
    const unsigned cells = WindowWith(0x1FF, column);
    for (unsigned index = 0; index < (1u << (WindowRows * WindowColumns)); ++index)
      ASSERT_EQ(WindowWith(NeighbourhoodAt(index, column), column), index & cells) << column << " " << index;
  }
}

}  // namespace
}  // namespace tablife
