// The viewer's undo history: undo gives back the worlds in the reverse order
// they were recorded, redo the ones undo took, a new change drops what could
// be redone, and the oldest worlds go once the bound is reached.
#include <gtest/gtest.h>

#include "view/undo_history.h"

namespace tablife {
namespace {

WorldState World(int64_t generation) { return WorldState{std::vector<uint8_t>(4, uint8_t(generation)), generation}; }

TEST(UndoHistory, UndoAndRedoWalkTheChangesBothWays) {
  UndoHistory history;
  WorldState back;
  EXPECT_FALSE(history.Undo(World(0), &back));
  EXPECT_FALSE(history.Redo(World(0), &back));
  // Worlds 0, 1, 2 each changed into the next; world 3 is shown.
  for (int g = 0; g < 3; ++g) history.Record(World(g));
  ASSERT_TRUE(history.Undo(World(3), &back));
  EXPECT_EQ(back, World(2));
  ASSERT_TRUE(history.Undo(back, &back));
  EXPECT_EQ(back, World(1));
  ASSERT_TRUE(history.Redo(back, &back));
  EXPECT_EQ(back, World(2));
  ASSERT_TRUE(history.Redo(back, &back));
  EXPECT_EQ(back, World(3));
  EXPECT_FALSE(history.Redo(back, &back));
  // Undo, then a change of its own: what undo took is gone.
  ASSERT_TRUE(history.Undo(World(3), &back));
  history.Record(back);
  EXPECT_EQ(history.RedoCount(), 0u);
  ASSERT_TRUE(history.Undo(World(7), &back));
  EXPECT_EQ(back, World(2));
}

TEST(UndoHistory, KeepsTheNewestWorldsWithinItsBound) {
  UndoHistory history(100);
  for (int g = 0; g < 250; ++g) history.Record(World(g));
  EXPECT_EQ(history.UndoCount(), 100u);
  WorldState back = World(250);
  for (int g = 249; g >= 150; --g) {
    ASSERT_TRUE(history.Undo(back, &back));
    EXPECT_EQ(back.generation, g);
  }
  EXPECT_FALSE(history.Undo(back, &back));
  EXPECT_EQ(history.RedoCount(), 100u);
  EXPECT_GE(UndoHistory::DefaultLimit, 100u);
}

}  // namespace
}  // namespace tablife
