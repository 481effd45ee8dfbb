// The names the Life community gives objects (apgcodes): the prefix xs
// (still life) and its population, xp (oscillator) or xq (spaceship) and its
// period, then the object in extended Wechsler format, the smallest over the
// rule's symmetries and the object's phases: shorter first, then by bytes.
// xs4_33 is the block, xp2_7 the blinker, xq4_153 the glider.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "census/pattern_cells.h"

namespace tablife {

// The eight symmetries of the square, as maps of (x, y): 0 is the identity.
inline constexpr int SquareSymmetries = 8;
Cell Transformed(Cell c, int symmetry);

// The symmetries a rule keeps: those that map every 3 x 3 neighbourhood's
// next state to that of its image, for a rule that is the same at every
// column; only the identity for one that is not (a pattern's column matters).
std::vector<int> RuleSymmetries(const LocalRule& rule);
// What the census files say about them: "all 8 rotations and reflections",
// or the ones kept by name.
std::string SymmetryNames(const std::vector<int>& symmetries, bool uniform);

// The extended Wechsler format of `cells`, taken from the top-left corner of
// their box: strips of five rows (z between them), each a column at a time
// as one of 0-9a-v (the strip's top row the lowest bit), runs of blank
// columns as w (2), x (3) or y and a digit (4 and more), blank columns at a
// strip's end left out. The empty pattern is "0".
std::string Wechsler(const Cells& cells);

// The cells a Wechsler code stands for, read back as Wechsler writes them:
// the top-left of their box at (0, 0) for a code Wechsler made. False with
// `error` when `code` is none, or when its box would pass `maxColumns` x
// `maxRows` (a picture of it must fit somewhere).
bool FromWechsler(std::string_view code, Cells* cells, std::string* error, int maxColumns = 1 << 16,
                  int maxRows = 1 << 16);

// An apgcode read back: its class, its period (1 for a still life), its cells
// (FromWechsler) and, for a table whose columns differ, the column mod 8 its
// "_mC" suffix names (-1 without one). A still life's population must be the
// number of its cells.
struct DecodedApgCode {
  char kind = 's';  // 's' still life, 'p' oscillator, 'q' spaceship
  int period = 1;
  Cells cells;
  int column = -1;
};
bool DecodeApgCode(std::string_view name, DecodedApgCode* decoded, std::string* error, int maxColumns = 1 << 16,
                   int maxRows = 1 << 16);

// The smaller of two codes: the shorter, then the one first by bytes.
bool SimplerCode(const std::string& a, const std::string& b);

// The apgcode of an object whose phases, one period, are `phases` (each in
// the place the object has then); `spaceship` when it moves. `bestPhase`,
// when given, receives the phase whose code it is (the first such).
std::string ApgCode(const std::vector<Cells>& phases, bool spaceship, const std::vector<int>& symmetries,
                    size_t* bestPhase = nullptr);

}  // namespace tablife
