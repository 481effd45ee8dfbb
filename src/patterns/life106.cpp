/*
 * Turns a list of live-cell coordinates into a picture: ParseLife106 checks the header, then hands
 * DrawInBox a walk over the later lines that passes each cell to a callback and stops at the first
 * fault.
 */
#include "patterns/life106.h"

#include <vector>

#include "patterns/reader_support.h"

namespace tablife {

using namespace detail;

namespace {

template <typename Cell>
bool ForEachCell(const std::vector<std::string_view>& lines, std::string* error, Cell cell) {
  for (size_t n = 1; n < lines.size(); ++n) {
    const std::string_view line = TrimRight(lines[n]);
    size_t at = 0;
    while (at < line.size() && IsBlank(line[at])) ++at;
    // Blank and '#' lines are skipped wherever they stand, not only below the header.
    if (at == line.size() || line[at] == '#') continue;
    GivenNumber x, y;
    bool xNegative = false, yNegative = false;
    const bool gotX = ReadSigned(line, &at, &x, &xNegative);
    const size_t gap = at;
    while (at < line.size() && IsBlank(line[at])) ++at;
    // At least one blank must part the numbers: "5-3" is refused, not read as 5 and -3.
    const bool gotY = gotX && at > gap && ReadSigned(line, &at, &y, &yNegative);
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (!gotY || at != line.size()) {
      return Fail(error, AtLineColumn(n + 1, at + 1) +
                             (at < line.size() ? Describe(line[at]) + ": " : std::string()) +
                             "a Life 1.06 line is a live cell's place, two whole numbers X Y");
    }
    // A false from the callback ends the walk with no message set here.
    if (!cell(xNegative ? -x.value : x.value, yNegative ? -y.value : y.value)) return false;
  }
  return true;
}

}  // namespace

bool StartsLikeLife106(std::string_view firstLine) { return firstLine.rfind("#Life 1.06", 0) == 0; }

bool ParseLife106(std::string_view text, CellImage* image, std::string* error) {
  const std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty() || !StartsLikeLife106(TrimLeft(lines[0]))) {
    return Fail(error, AtLine(1) + "a Life 1.06 file begins with '#Life 1.06'");
  }
  return DrawInBox([&](auto cell) { return ForEachCell(lines, error, cell); }, "Life 1.06", image, error);
}

}  // namespace tablife
