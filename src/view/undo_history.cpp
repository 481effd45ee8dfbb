/*
 * Keeps whole worlds on two bounded stacks, newest at the back. Undo and redo move the shown world
 * onto the opposite stack, and recording a new change empties the redo side.
 */
#include "view/undo_history.h"

#include <utility>

namespace tablife {

void UndoHistory::Keep(std::deque<WorldState>& side, WorldState state) {
  side.push_back(std::move(state));
  while (side.size() > limit_) side.pop_front();
}

void UndoHistory::Record(WorldState before) {
  Keep(undo_, std::move(before));
  redo_.clear();
}

bool UndoHistory::Undo(WorldState now, WorldState* back) {
  // An empty side leaves both stacks and the caller's world untouched.
  if (undo_.empty()) return false;
  *back = std::move(undo_.back());
  undo_.pop_back();
  Keep(redo_, std::move(now));
  return true;
}

bool UndoHistory::Redo(WorldState now, WorldState* forward) {
  if (redo_.empty()) return false;
  *forward = std::move(redo_.back());
  redo_.pop_back();
  Keep(undo_, std::move(now));
  return true;
}

}  // namespace tablife
