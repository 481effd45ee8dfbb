#include "patterns/life105.h"

#include <vector>

#include "patterns/reader_support.h"

namespace tablife {

using namespace detail;

namespace {

// Calls cell(x, y) for every live cell, in the file's coordinates; stops at
// the first fault, or when cell returns false.
template <typename Cell>
bool ForEachCell(const std::vector<std::string_view>& lines, std::string* rule, std::string* error, Cell cell) {
  long long blockX = 0, blockY = 0, row = 0;
  for (size_t n = 1; n < lines.size(); ++n) {
    // A blank line is a row of dead cells, as in plaintext.
    const std::string_view line = TrimRight(lines[n]);
    if (!line.empty() && line[0] == '#') {
      if (line.size() >= 2 && (line[1] == 'R' || line[1] == 'r')) {
        *rule = std::string(TrimLeft(line.substr(2)));
      } else if (line.size() >= 2 && (line[1] == 'P' || line[1] == 'p')) {
        size_t at = 2;
        GivenNumber x, y;
        bool xNegative = false, yNegative = false;
        while (at < line.size() && IsBlank(line[at])) ++at;
        if (at == line.size()) {
          // A bare '#P' leaves the rows where they go on: below the block
          // before it, or at 0 0 for the first.
          blockY += row;
          row = 0;
          continue;
        }
        const bool gotX = ReadSigned(line, &at, &x, &xNegative);
        while (at < line.size() && IsBlank(line[at])) ++at;
        const bool gotY = gotX && ReadSigned(line, &at, &y, &yNegative);
        if (!gotY || at != line.size()) {
          return Fail(error, AtLineColumn(n + 1, at + 1) + "'#P' wants the block's place: two whole numbers X Y");
        }
        blockX = xNegative ? -x.value : x.value;
        blockY = yNegative ? -y.value : y.value;
        row = 0;
      }
      continue;
    }
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '.') continue;
      if (c != '*') return Fail(error, AtLineColumn(n + 1, i + 1) + Describe(c) + " is not a Life 1.05 cell ('.' dead, '*' live)");
      if (i >= size_t(MaxImageWidth)) {
        return Fail(error, AtLineColumn(n + 1, i + 1) + "the row is wider than the world's " +
                               std::to_string(MaxImageWidth) + " columns");
      }
      if (!cell(blockX + static_cast<long long>(i), blockY + row)) return false;
    }
    if (++row > MaxImageHeight) {
      return Fail(error, AtLine(n + 1) + "the block has more than the screen's " + std::to_string(MaxImageHeight) +
                             " rows");
    }
  }
  return true;
}

}  // namespace

bool StartsLikeLife105(std::string_view firstLine) { return firstLine.rfind("#Life 1.05", 0) == 0; }

bool ParseLife105(std::string_view text, CellImage* image, std::string* error) {
  const std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty() || !StartsLikeLife105(TrimLeft(lines[0]))) {
    return Fail(error, AtLine(1) + "a Life 1.05 file begins with '#Life 1.05'");
  }
  std::string rule;
  const auto forEach = [&](auto cell) { return ForEachCell(lines, &rule, error, cell); };
  if (!DrawInBox(forEach, "Life 1.05", image, error)) return false;
  image->rule = rule;
  return true;
}

}  // namespace tablife
