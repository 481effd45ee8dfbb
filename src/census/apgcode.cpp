#include "census/apgcode.h"

#include <algorithm>

namespace tablife {

Cell Transformed(Cell c, int symmetry) {
  int x = c.x, y = c.y;
  if (symmetry & 4) std::swap(x, y);
  if (symmetry & 1) x = -x;
  if (symmetry & 2) y = -y;
  return {x, y};
}

namespace {

constexpr const char* SymmetryName[SquareSymmetries] = {
    "identity", "mirror x", "mirror y", "half turn", "diagonal", "quarter turn", "quarter turn back", "antidiagonal"};

// The next state of the 3 x 3 neighbourhood `cells` (bit 3 (dy + 1) + (1 - dx))
// under a rule that is the same in every column: the centre bit of the
// window with the neighbourhood in its middle columns.
unsigned NextState(const uint8_t* table, unsigned neighbourhood) {
  unsigned index = 0;
  for (int row = 0; row < 3; ++row) index |= ((neighbourhood >> (3 * row)) & 7u) << (5 * row + 1);
  return (table[index] >> 1) & 1u;
}

}  // namespace

std::vector<int> RuleSymmetries(const LocalRule& rule) {
  if (!rule.Uniform()) return {0};
  std::vector<int> kept;
  for (int s = 0; s < SquareSymmetries; ++s) {
    bool keeps = true;
    for (unsigned n = 0; n < 512 && keeps; ++n) {
      unsigned image = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (!((n >> (3 * (dy + 1) + (1 - dx))) & 1)) continue;
          const Cell t = Transformed({dx, dy}, s);
          image |= 1u << (3 * (t.y + 1) + (1 - t.x));
        }
      }
      keeps = NextState(rule.Table(), n) == NextState(rule.Table(), image);
    }
    if (keeps) kept.push_back(s);
  }
  return kept;
}

std::string SymmetryNames(const std::vector<int>& symmetries, bool uniform) {
  if (symmetries.size() == SquareSymmetries) return "all 8 rotations and reflections";
  std::string names;
  for (const int s : symmetries) {
    if (!names.empty()) names += ", ";
    names += SymmetryName[s];
  }
  if (!uniform) names += " (the table's columns differ: names end in _m and the column mod 8)";
  return names;
}

std::string Wechsler(const Cells& cells) {
  if (cells.empty()) return "0";
  static constexpr char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  const Box box = BoxOf(cells);
  const int width = box.right - box.left + 1;
  const int height = box.bottom - box.top + 1;
  const int strips = (height + 4) / 5;
  // Each column of each strip as its five bits.
  std::vector<unsigned> columns(size_t(strips) * width, 0);
  for (const Cell c : cells) {
    const int y = c.y - box.top;
    columns[size_t(y / 5) * width + (c.x - box.left)] |= 1u << (y % 5);
  }
  std::string code;
  for (int strip = 0; strip < strips; ++strip) {
    if (strip) code += 'z';
    int blanks = 0;
    for (int x = 0; x < width; ++x) {
      const unsigned bits = columns[size_t(strip) * width + x];
      if (bits == 0) {
        ++blanks;
        continue;
      }
      for (; blanks >= 40; blanks -= 39) code += "yz";
      if (blanks == 1) code += '0';
      else if (blanks == 2) code += 'w';
      else if (blanks == 3) code += 'x';
      else if (blanks >= 4) {
        code += 'y';
        code += Digits[blanks - 4];
      }
      blanks = 0;
      code += Digits[bits];
    }
  }
  while (!code.empty() && code.back() == 'z') code.pop_back();
  return code.empty() ? "0" : code;
}

bool SimplerCode(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::string ApgCode(const std::vector<Cells>& phases, bool spaceship, const std::vector<int>& symmetries,
                    size_t* bestPhase) {
  std::string best;
  for (size_t p = 0; p < phases.size(); ++p) {
    const Cells& phase = phases[p];
    for (const int s : symmetries) {
      Cells image;
      image.reserve(phase.size());
      for (const Cell c : phase) image.push_back(Transformed(c, s));
      std::sort(image.begin(), image.end());
      const std::string code = Wechsler(image);
      if (best.empty() || SimplerCode(code, best)) {
        best = code;
        if (bestPhase) *bestPhase = p;
      }
    }
  }
  const size_t period = phases.size();
  if (spaceship) return "xq" + std::to_string(period) + "_" + best;
  if (period > 1) return "xp" + std::to_string(period) + "_" + best;
  return "xs" + std::to_string(phases.empty() ? 0 : phases[0].size()) + "_" + best;
}

}  // namespace tablife
