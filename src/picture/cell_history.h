// Which cells were ever alive, kept by the window from the frames it takes,
// for colour by age: a cell alive now and in the frame before is old, one
// alive now but not then is newborn, one dead now but alive in some frame
// since the last start over is history. The generations themselves never
// see it, so it costs them nothing; between two frames the window does not
// take, cells that lived and died leave no trace.
#pragma once

#include <cstdint>
#include <vector>

namespace tablife::picture {

enum class CellAge : uint8_t { Dead, Gone, Newborn, Old };

class CellHistory {
 public:
  // Starts over from `plane` (PlaneBytes, rows 0 to 479) at `generation`:
  // its live cells are old, none is gone. An edit, a paste, R.
  void Reset(const uint8_t* plane, int64_t generation);
  // A frame at `generation`; one at the generation already taken adds
  // nothing, so that newborn cells stay newborn while the view stands still.
  // Before the first Reset, a Reset.
  void Add(const uint8_t* plane, int64_t generation);

  bool Empty() const { return now_.empty(); }
  // The planes the ages come from: the last frame, the one before and the OR
  // of every frame since the start over.
  const uint8_t* Now() const { return now_.data(); }
  const uint8_t* Before() const { return before_.data(); }
  const uint8_t* Seen() const { return seen_.data(); }

  // The age of plane bit `bit` from the three bits it has in them.
  static CellAge AgeOf(bool now, bool before, bool seen) {
    return now ? (before ? CellAge::Old : CellAge::Newborn) : seen ? CellAge::Gone : CellAge::Dead;
  }

 private:
  std::vector<uint8_t> now_, before_, seen_;
  int64_t generation_ = -1;
};

}  // namespace tablife::picture
