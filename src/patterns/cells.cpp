/*
 * Turns plaintext rows into cells by collecting them on a canvas that is copied to the image only
 * once every line has passed. A comment line uses up no row, while a blank line does.
 */
#include "patterns/cells.h"

#include <vector>

#include "patterns/reader_support.h"

namespace tablife {

using namespace detail;

// Looks at one character only, so a lowercase 'o', which ParseCells accepts as live, does not
// identify a file here.
bool StartsLikeCells(std::string_view firstLine) {
  if (firstLine.empty()) return false;
  const char first = firstLine[0];
  return first == '!' || first == '.' || first == 'O' || first == '*';
}

bool ParseCells(std::string_view text, CellImage* image, std::string* error) {
  const std::vector<std::string_view> lines = SplitLines(text);
  CellCanvas canvas;
  int y = 0;
  int rows = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = TrimRight(lines[n]);
    if (!line.empty() && line[0] == '!') continue;
    if (y >= MaxImageHeight) {
      return Fail(error, AtLine(n + 1) + "the pattern has more than the screen's " + std::to_string(MaxImageHeight) +
                             " rows");
    }
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c != '.' && c != 'O' && c != 'o' && c != '*') {
        return Fail(error, AtLineColumn(n + 1, i + 1) + Describe(c) + " is not a plaintext cell ('.' dead, 'O' live)");
      }
      // Checked before Set, so no column past the limit reaches the canvas.
      if (i >= MaxImageWidth) {
        return Fail(error, AtLineColumn(n + 1, i + 1) + "the row is wider than the world's " +
                               std::to_string(MaxImageWidth) + " columns");
      }
      if (c != '.') canvas.Set(static_cast<int>(i), y);
    }
    // The full line length counts, dead cells included: "O.." gives a width of 3 though only
    // column 0 is live.
    if (!line.empty()) {
      canvas.Extend(static_cast<int>(line.size()), y + 1);
      rows = y + 1;
    }
    ++y;
  }
  // Blank lines at the end carry no cells; blank lines within are dead rows.
  canvas.Extend(0, rows);
  canvas.Into(image, "plaintext");
  return true;
}

}  // namespace tablife
