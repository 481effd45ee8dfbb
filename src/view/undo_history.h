// The viewer's undo and redo: each change of the world (an edit, a paste, a
// cut, a clear, a run, R) keeps the world as it was before, so that undo
// puts it back and redo puts back what undo took away. The history holds at
// most `limit` worlds of 38 KB each on either side; the oldest goes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace tablife {

struct WorldState {
  std::vector<uint8_t> plane;  // rows 0 to 479, PlaneBytes
  int64_t generation = 0;
  bool operator==(const WorldState&) const = default;
};

class UndoHistory {
 public:
  static constexpr size_t DefaultLimit = 1000;  // 38 MB of worlds at most

  explicit UndoHistory(size_t limit = DefaultLimit) : limit_(limit) {}

  // The world as it stood before a change; what could be redone is gone.
  void Record(WorldState before);
  // The world to go back to, given the one shown now (which redo brings
  // back); false when there is nothing to undo.
  bool Undo(WorldState now, WorldState* back);
  // The reverse of the last undo; false when there is none to reverse.
  bool Redo(WorldState now, WorldState* forward);

  size_t UndoCount() const { return undo_.size(); }
  size_t RedoCount() const { return redo_.size(); }

 private:
  void Keep(std::deque<WorldState>& side, WorldState state);

  size_t limit_;
  std::deque<WorldState> undo_, redo_;
};

}  // namespace tablife
