#include "patterns/mcell.h"

#include <cctype>
#include <utility>
#include <vector>

#include "io/shown_value.h"
#include "patterns/reader_support.h"

namespace tablife {

using namespace detail;

namespace {

// The rules table of Conway's Life begins so (MCell's "Rules table" game);
// what follows it says how the dead cells' neighbours count, the same for
// Life.
constexpr std::string_view LifeRulesTable = "1,0,0,0,0,0,1,0,0,0,0,0,0,0,0,1,1";

// Rows and runs go no further than Far either way (no cell of this world
// comes near), so that the move to a board's middle, at most half of a board
// of up to Huge cells, stays well within what the other readers give.
constexpr long long Far = GivenNumber::Huge / 4;
long long Advance(long long at, long long by) {
  const long long sum = at + by;
  return sum > Far ? Far : sum < -Far ? -Far : sum;
}

bool StartsWithWord(std::string_view line, std::string_view word) {
  return line.rfind(word, 0) == 0 && (line.size() == word.size() || IsBlank(line[word.size()]));
}

struct Header {
  std::string game = "Life";
  std::string rule;
  size_t gameLine = 0, ruleLine = 0;
};

// The rule a two-state Life-like game names, or a failure saying why the
// game is none.
bool LifeLikeRule(const Header& header, std::string* rule, std::string* error) {
  *rule = header.rule;
  if (header.rule.find(',') != std::string::npos) {
    if (header.rule.rfind(LifeRulesTable, 0) == 0) {
      *rule = "B3/S23";
      return true;
    }
    return Fail(error, AtLine(header.ruleLine) +
                           "the rule is a rules table other than Conway's Life; only two-state Life-like MCell games "
                           "(#GAME Life) can be read");
  }
  std::string game = header.game;
  for (char& c : game) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (game == "life") return true;
  if (game == "generations") {
    // S/B/C: a Generations rule of two states is a Life-like rule.
    const size_t last = header.rule.rfind('/');
    if (last != std::string::npos && header.rule.find('/') != last && header.rule.substr(last + 1) == "2") {
      rule->resize(last);
      return true;
    }
    return Fail(error, AtLine(header.ruleLine ? header.ruleLine : header.gameLine) + "the Generations rule '" +
                           ShownValue(header.rule) +
                           "' has more than two states; only two-state Life-like MCell games can be read");
  }
  return Fail(error, AtLine(header.gameLine) + "the MCell game '" + ShownValue(header.game) +
                         "' is not Life-like; only two-state Life-like MCell games (#GAME Life) can be read");
}

// Reads the header lines (#GAME, #RULE) before any row.
void ReadHeader(const std::vector<std::string_view>& lines, Header* header) {
  for (size_t n = 1; n < lines.size(); ++n) {
    const std::string_view line = TrimRight(TrimLeft(lines[n]));
    for (const std::string_view word : {std::string_view("#GAME"), std::string_view("#GAMES")}) {
      if (StartsWithWord(line, word)) {
        header->game = std::string(TrimLeft(line.substr(word.size())));
        header->gameLine = n + 1;
      }
    }
    // The first rule counts, as Golly takes it.
    for (const std::string_view word : {std::string_view("#RULE"), std::string_view("#GOLLY")}) {
      if (StartsWithWord(line, word) && header->ruleLine == 0) {
        header->rule = std::string(TrimLeft(line.substr(word.size())));
        header->ruleLine = n + 1;
      }
    }
  }
}

// Calls cell(x, y) for every live cell, in Golly's coordinates before the
// move to the board's middle; stops at the first fault, or when cell returns
// false. `board` receives the board's size, when a #BOARD line gives it.
template <typename Cell>
bool ForEachCell(const std::vector<std::string_view>& lines, long long* boardWidth, long long* boardHeight,
                 std::string* error, Cell cell) {
  long long x = 0, y = 0, rowStart = 0;
  *boardWidth = *boardHeight = 0;
  for (size_t n = 1; n < lines.size(); ++n) {
    const std::string_view line = TrimRight(TrimLeft(lines[n]));
    if (StartsWithWord(line, "#BOARD")) {
      // "#BOARD 640x480": the rows begin at its top-left corner.
      size_t at = 6;
      while (at < line.size() && IsBlank(line[at])) ++at;
      GivenNumber width, height;
      bool negative = false, heightNegative = false;
      const bool gotWidth = ReadSigned(line, &at, &width, &negative) && !negative;
      const bool by = gotWidth && at < line.size() && (line[at] == 'x' || line[at] == 'X');
      if (by) ++at;
      if (!by || !ReadSigned(line, &at, &height, &heightNegative) || heightNegative || at != line.size()) {
        return Fail(error, AtLineColumn(n + 1, at + 1) + "'#BOARD' wants the board's size, WIDTHxHEIGHT");
      }
      *boardWidth = width.value;
      *boardHeight = height.value;
      x = rowStart = Advance(0, -(width.value / 2));
      y = Advance(0, -(height.value / 2));
      continue;
    }
    if (line.rfind("#L", 0) != 0 || (line.size() > 2 && !IsBlank(line[2]))) continue;
    GivenNumber count;
    size_t countColumn = 0;
    for (size_t i = 2; i < line.size(); ++i) {
      const char c = line[i];
      if (std::isdigit(static_cast<unsigned char>(c))) {
        if (count.digits.empty()) countColumn = i + 1;
        count.Add(c);
        continue;
      }
      if (IsBlank(c)) continue;
      const GivenNumber given = std::exchange(count, GivenNumber());
      const long long run = given.digits.empty() ? 1 : given.value;
      if (c == '.') {
        x = Advance(x, run);
        continue;
      }
      if (c == '$') {
        x = rowStart;
        y = Advance(y, run);
        continue;
      }
      if (c == '*' || c == 'A') {
        if (run > MaxImageWidth) {
          return Fail(error, AtLineColumn(n + 1, countColumn) + "a run of " + ShownValue(given.digits) +
                                 " live cells, wider than the world's " + std::to_string(MaxImageWidth) + " columns");
        }
        for (long long k = 0; k < run; ++k)
          if (!cell(Advance(x, k), y)) return false;
        x = Advance(x, run);
        continue;
      }
      int state = 0;
      size_t at = i;
      if (c >= 'a' && c <= 'j' && i + 1 < line.size()) state = 24 * (c - 'a' + 1), ++at;
      if (line[at] >= (at > i ? 'A' : 'B') && line[at] <= 'X') {
        state += line[at] - 'A' + 1;
        return Fail(error, AtLineColumn(n + 1, i + 1) + "cell state " + std::to_string(state) +
                               "; only two-state patterns ('.' and 'A' or '*') can be used");
      }
      return Fail(error, AtLineColumn(n + 1, i + 1) + Describe(c) +
                             " is not part of an MCell row ('.' dead, 'A' or '*' live, '$' and run counts)");
    }
  }
  return true;
}

}  // namespace

bool StartsLikeMcell(std::string_view firstLine) { return firstLine.rfind("#MCell", 0) == 0; }

bool ParseMcell(std::string_view text, CellImage* image, std::string* error) {
  const std::vector<std::string_view> lines = SplitLines(text);
  size_t first = 0;
  while (first < lines.size() && TrimLeft(lines[first]).empty()) ++first;
  if (first == lines.size() || !StartsLikeMcell(TrimLeft(lines[first]))) {
    return Fail(error, AtLine(first + 1) + "an MCell file begins with '#MCell'");
  }
  Header header;
  ReadHeader(lines, &header);
  std::string rule;
  if (!LifeLikeRule(header, &rule, error)) return false;

  // Once to find the box, stopping as soon as it outgrows the screen; once to
  // draw in it.
  long long boardWidth = 0, boardHeight = 0;
  CellBounds bounds;
  const bool read = ForEachCell(lines, &boardWidth, &boardHeight, error, [&](long long x, long long y) {
    bounds.Add(x, y);
    return bounds.Fits();
  });
  if (!bounds.Fits()) return Fail(error, bounds.TooBig());
  if (!read) return false;
  CellCanvas canvas;
  ForEachCell(lines, &boardWidth, &boardHeight, error, [&](long long x, long long y) {
    canvas.Set(static_cast<int>(x - bounds.MinX()), static_cast<int>(y - bounds.MinY()));
    return true;
  });
  canvas.Into(image, "MCell");
  image->rule = rule;
  if (image->width == 0) return true;
  GollyPoint corner{bounds.MinX(), bounds.MinY()};
  if (boardWidth > 0 || boardHeight > 0) {
    // The pattern, drawn from the board's corner, moves to its middle as
    // Golly moves it: by half of what the board leaves around the live
    // cells, the board counted one larger.
    const long long dx = (boardWidth + 1 - image->width) / 2, dy = (boardHeight + 1 - image->height) / 2;
    if (dx > 0 || dy > 0) corner = GollyPoint{corner.x + dx, corner.y + dy};
  }
  image->gollyTopLeft = corner;
  return true;
}

}  // namespace tablife
