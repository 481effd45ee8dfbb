/*
 * Gives a pattern of live cells one canonical text name and reads such names back. RuleSymmetries
 * tests which turns and reflections the rule's table respects. ApgCode then writes every phase
 * under each of those through Wechsler and keeps the smallest code, so equal objects met in
 * different orientations or phases share a name. DecodeApgCode goes the other way: it strips
 * prefix and suffix, leaves the middle to FromWechsler and checks a still life's count against the
 * cells. Both readers report bad input through their error string, and may then leave partial
 * output behind.
 */
#include "census/apgcode.h"

#include <algorithm>

namespace tablife {

// The swap comes before the sign changes, and SymmetryName relies on that order. Symmetry 5 takes
// (2, 1) to (1, 2) and then to (-1, 2), a quarter turn; negating first would give the opposite
// turn.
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
  // Each row's three bits move to bits 1-3 of a five-bit window row, leaving both outer columns
  // dead. A lone centre cell, neighbourhood 16, becomes 2 << 6 = 128.
  for (int row = 0; row < 3; ++row) index |= ((neighbourhood >> (3 * row)) & 7u) << (5 * row + 1);
  return (table[index] >> 1) & 1u;
}

}  // namespace

std::vector<int> RuleSymmetries(const LocalRule& rule) {
  // NextState reads just the middle of the table's three output bits, which speaks for the whole
  // rule only when its columns agree.
  if (!rule.Uniform()) return {0};
  std::vector<int> kept;
  for (int s = 0; s < SquareSymmetries; ++s) {
    bool keeps = true;
    for (unsigned n = 0; n < 512 && keeps; ++n) {
      unsigned image = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          // The bit layout has dx = -1 in the highest bit of a row, hence 1 - dx here and 1 - t.x
          // for the image.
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
  // Rounds up, so that a height of 6 takes two strips.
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
      // One 'y' pair covers at most 39 blanks ('z' is 35, plus 4), so longer runs are cut first. A
      // run of 40 becomes "yz" and then "0"; what remains is always 1 to 39, which keeps the
      // Digits index in range.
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

namespace {

// The value of one of Wechsler's digits 0-9a-z, or -1.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

// A whole number of at most nine digits at the start of `text`, taken off it.
bool TakeNumber(std::string_view* text, int* value) {
  size_t n = 0;
  *value = 0;
  while (n < text->size() && n < 9 && (*text)[n] >= '0' && (*text)[n] <= '9') *value = *value * 10 + ((*text)[n++] - '0');
  // A tenth digit is refused rather than left behind; nine digits always fit an int. On failure
  // the text is not advanced, though the value may have changed.
  if (n == 0 || (n < text->size() && (*text)[n] >= '0' && (*text)[n] <= '9')) return false;
  text->remove_prefix(n);
  return true;
}

}  // namespace

bool FromWechsler(std::string_view code, Cells* cells, std::string* error, int maxColumns, int maxRows) {
  cells->clear();
  if (code.empty()) {
    *error = "an empty code";
    return false;
  }
  int strip = 0, x = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == 'z') {
      ++strip;
      x = 0;
    } else if (c == 'w' || c == 'x') {
      x += c == 'w' ? 2 : 3;
    } else if (c == 'y') {
      const int blanks = i + 1 < code.size() ? DigitValue(code[i + 1]) : -1;
      if (blanks < 0) {
        *error = "'y' at " + std::to_string(i) + " is not followed by a digit";
        return false;
      }
      x += 4 + blanks;
      ++i;
    } else if (const int bits = DigitValue(c); bits >= 0 && bits < 32) {
      for (int bit = 0; bit < 5; ++bit) {
        if ((bits >> bit) & 1) cells->push_back({x, 5 * strip + bit});
      }
      ++x;
    } else {
      *error = std::string("'") + c + "' at " + std::to_string(i) + " is no Wechsler digit";
      return false;
    }
    // Checking after every character keeps x and strip bounded however long the code is. Here x is
    // the next free column, so it may equal maxColumns.
    if (x > maxColumns || 5 * strip >= maxRows) {
      *error = "the object is wider or taller than " + std::to_string(maxColumns) + " x " + std::to_string(maxRows);
      return false;
    }
  }
  // The check in the loop sees only a strip's first row. With maxRows 8, the strip starting at row
  // 5 passes, yet a cell in its bit 4 lies in row 9.
  if (!cells->empty() && BoxOf(*cells).bottom >= maxRows) {
    *error = "the object is taller than " + std::to_string(maxRows) + " rows";
    return false;
  }
  std::sort(cells->begin(), cells->end());
  return true;
}

bool DecodeApgCode(std::string_view name, DecodedApgCode* decoded, std::string* error, int maxColumns, int maxRows) {
  *decoded = {};
  std::string_view rest = name;
  if (rest.size() < 3 || rest[0] != 'x' || (rest[1] != 's' && rest[1] != 'p' && rest[1] != 'q')) {
    *error = "it does not begin with xs, xp or xq";
    return false;
  }
  decoded->kind = rest[1];
  rest.remove_prefix(2);
  int number = 0;
  if (!TakeNumber(&rest, &number) || rest.empty() || rest[0] != '_') {
    *error = "no number and '_' after its prefix";
    return false;
  }
  rest.remove_prefix(1);
  // For a still life the number is a population, which can be compared only after the cells are
  // read; its period stays 1.
  if (decoded->kind != 's') {
    if (number < 1) {
      *error = "a period of 0";
      return false;
    }
    decoded->period = number;
  }
  // The column suffix of a table whose columns differ.
  if (const size_t m = rest.find("_m"); m != std::string_view::npos) {
    std::string_view suffix = rest.substr(m + 2);
    int column = 0;
    if (!TakeNumber(&suffix, &column) || !suffix.empty() || column > 7) {
      *error = "its suffix is no _m and a column from 0 to 7";
      return false;
    }
    decoded->column = column;
    rest = rest.substr(0, m);
  }
  if (!FromWechsler(rest, &decoded->cells, error, maxColumns, maxRows)) return false;
  if (decoded->kind == 's' && size_t(number) != decoded->cells.size()) {
    *error = "a still life of " + std::to_string(number) + " cells has " + std::to_string(decoded->cells.size());
    return false;
  }
  return true;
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
      // Ties keep the earlier phase, because only a strictly simpler code replaces the best. A
      // horizontal blinker gives "111", but "7" once swapped, so with the diagonal allowed its
      // first phase already wins.
      if (best.empty() || SimplerCode(code, best)) {
        best = code;
        if (bestPhase) *bestPhase = p;
      }
    }
  }
  const size_t period = phases.size();
  // Tested before the period, so a ship that repeats its shape every generation is still named
  // xq1.
  if (spaceship) return "xq" + std::to_string(period) + "_" + best;
  if (period > 1) return "xp" + std::to_string(period) + "_" + best;
  return "xs" + std::to_string(phases.empty() ? 0 : phases[0].size()) + "_" + best;
}

}  // namespace tablife
