/*
 * Reads a run-length encoded pattern into a CellImage. ParseRle first walks the '#' lines for a
 * rule and a position, then has ParseHeader take the declared size and perhaps a rule, and then
 * draws the runs on a CellCanvas with a cursor x, y. A LifeHistory rule widens the cell letters it
 * accepts and folds their states to live or dead. The picture is filled in at the very end, so a
 * failed read leaves it as it was.
 */
#include "patterns/rle.h"

#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "rules/life_history.h"
#include "patterns/reader_support.h"
#include "io/shown_value.h"

namespace tablife {

using namespace detail;

namespace {

// "x = 3, y = 3, rule = B3/S23". Whitespace may stand anywhere but inside a
// token.
bool ParseHeader(std::string_view line, size_t lineNumber, int* width, int* height, std::string* rule,
                 std::string* error) {
  // A size of 0 is allowed, so the values alone could not tell a missing field from a zero one.
  bool sawX = false, sawY = false;
  GivenNumber x, y;
  size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    // Reached after a comma too, so a header may end in one.
    if (i == line.size()) break;
    size_t keyStart = i;
    while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i]))) ++i;
    std::string key(line.substr(keyStart, i - keyStart));
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key.empty()) {
      return Fail(error, AtLineColumn(lineNumber, i + 1) + Describe(line[i]) + " in the header; expected 'x = WIDTH, y = HEIGHT'");
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size() || line[i] != '=') {
      return Fail(error, AtLineColumn(lineNumber, i + 1) + "expected '=' after '" + key + "' in the header");
    }
    ++i;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (key == "x" || key == "y") {
      GivenNumber& number = key == "x" ? x : y;
      // A repeated field starts afresh and the last one counts; otherwise its digits would be
      // added to the earlier ones.
      number = GivenNumber();
      while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) number.Add(line[i++]);
      if (number.digits.empty()) {
        return Fail(error, AtLineColumn(lineNumber, i + 1) + "'" + key + " =' needs a whole number");
      }
      (key == "x" ? sawX : sawY) = true;
    } else if (key == "rule") {
      // The rule runs to the next blank, so commas inside it are kept, as in "B3/S23:T10,20". Only
      // a comma at its very end is the field separator.
      const size_t ruleStart = i;
      while (i < line.size() && !IsBlank(line[i])) ++i;
      std::string_view value = line.substr(ruleStart, i - ruleStart);
      if (!value.empty() && value.back() == ',') {
        value.remove_suffix(1);
        // Steps back onto that comma, which the separator check below expects to find.
        --i;
      }
      *rule = std::string(value);
    } else {
      return Fail(error, AtLineColumn(lineNumber, keyStart + 1) + "unknown header field '" + key +
                             "' (the header holds x, y and rule)");
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    if (line[i] != ',') {
      return Fail(error, AtLineColumn(lineNumber, i + 1) + Describe(line[i]) + " in the header; fields are separated by ','");
    }
    ++i;
  }
  if (!sawX || !sawY) return Fail(error, AtLine(lineNumber) + "the header needs both 'x =' and 'y ='");
  // Values saturate at Huge, so an absurdly long number is still refused here, before the casts to
  // int.
  if (x.value > MaxImageWidth || y.value > MaxImageHeight) {
    return Fail(error, AtLine(lineNumber) + TooBig(x.digits, y.digits));
  }
  *width = static_cast<int>(x.value);
  *height = static_cast<int>(y.value);
  return true;
}

// The place "Pos=X,Y" of a "#CXRLE" line gives the pattern's top-left cell;
// its other fields (Gen=) mean nothing to a start pattern. False when Pos is
// there but not two whole numbers.
bool ParseXrle(std::string_view line, size_t lineNumber, std::optional<GollyPoint>* pos, std::string* error) {
  size_t key = line.find("Pos=");
  // *pos is left alone, so a position from an earlier line stands.
  if (key == std::string_view::npos) return true;
  size_t at = key + 4;
  GivenNumber x, y;
  bool xNegative = false, yNegative = false;
  const bool gotX = ReadSigned(line, &at, &x, &xNegative);
  // Each step is tried only if the one before it succeeded. "Pos=-5,3" passes; "Pos=1, 2" fails
  // because ReadSigned skips no blanks, and "Pos=1,2.5" because something other than a blank
  // follows Y.
  const bool comma = gotX && at < line.size() && line[at] == ',';
  if (comma) ++at;
  const bool gotY = comma && ReadSigned(line, &at, &y, &yNegative);
  if (!gotY || (at < line.size() && !IsBlank(line[at]))) {
    return Fail(error, AtLineColumn(lineNumber, key + 1) + "'Pos=' wants the top-left cell's place: X,Y");
  }
  *pos = GollyPoint{xNegative ? -x.value : x.value, yNegative ? -y.value : y.value};
  return true;
}

// Looks only at how the line begins; ParseHeader judges the rest. The second character keeps a
// word such as "xyz" from passing as a header.
bool IsHeader(std::string_view line) {
  line = TrimLeft(line);
  return line.size() >= 2 && (line[0] == 'x' || line[0] == 'X') && (IsBlank(line[1]) || line[1] == '=');
}

}  // namespace

bool StartsLikeRle(std::string_view firstLine) {
  // "#Life" begins the Life formats and "#MCell" MCell's, whose other lines
  // would pass for comments.
  return (!firstLine.empty() && firstLine[0] == '#' && firstLine.rfind("#Life", 0) != 0 &&
          firstLine.rfind("#MCell", 0) != 0) ||
         IsHeader(firstLine);
}

bool ParseRle(std::string_view text, CellImage* image, std::string* error) {
  const std::vector<std::string_view> lines = SplitLines(text);
  size_t n = 0;
  std::string rule;
  std::optional<GollyPoint> pos;
  for (; n < lines.size(); ++n) {
    const std::string_view line = TrimLeft(lines[n]);
    if (line.empty()) continue;
    if (line[0] != '#') break;
    // ParseHeader writes to the same string later, so a rule in the header replaces this one, and
    // a header without a rule leaves it.
    if (line.size() >= 2 && line[1] == 'r') rule = std::string(TrimRight(TrimLeft(line.substr(2))));
    if (line.rfind("#CXRLE", 0) == 0 && !ParseXrle(line, n + 1, &pos, error)) return false;
  }
  if (n == lines.size()) return Fail(error, "no RLE header 'x = WIDTH, y = HEIGHT' and no cells");
  if (!IsHeader(lines[n])) {
    return Fail(error, AtLine(n + 1) + "expected the RLE header 'x = WIDTH, y = HEIGHT' before the cells");
  }
  int declaredWidth = 0, declaredHeight = 0;
  if (!ParseHeader(lines[n], n + 1, &declaredWidth, &declaredHeight, &rule, error)) return false;

  std::string lifeRule;
  const bool lifeHistory = IsLifeHistoryRule(rule, &lifeRule);

  CellCanvas canvas;
  // The declared size is a minimum: a live cell beyond it makes the picture larger, up to the
  // screen's limits.
  canvas.Extend(declaredWidth, declaredHeight);
  int x = 0, y = 0;
  bool ended = false;
  // A run count may stand on the line before its cell, as readers take it.
  GivenNumber count;
  // Where the first digit of the pending count stood. The cell may come on a later line, and a
  // fault in the count should point at the count.
  size_t countLine = 0, countColumn = 0;
  for (++n; n < lines.size() && !ended; ++n) {
    const std::string_view line = lines[n];
    if (!line.empty() && line[0] == '#') continue;
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (std::isdigit(static_cast<unsigned char>(c))) {
        if (count.digits.empty()) {
          countLine = n + 1;
          countColumn = i + 1;
        }
        count.Add(c);
        continue;
      }
      if (IsBlank(c)) continue;
      // Takes the count and clears it in one step, so that it applies to this character alone: in
      // "3ob" the b stands for a single cell.
      const GivenNumber given = std::exchange(count, GivenNumber());
      const long long run = given.digits.empty() ? 1 : given.value;
      if (run == 0) {
        return Fail(error, AtLineColumn(countLine, countColumn) + "a run count of " + ShownValue(given.digits));
      }
      // Where the run ends; of a count past Huge, the count as given.
      const auto reaches = [&](const char* what, long long end) {
        return run == GivenNumber::Huge ? "the run count " + ShownValue(given.digits) + " is"
                                        : "the pattern reaches " + std::string(what) + " " + std::to_string(end) + ",";
      };
      if (c == '!') {
        // Ends both loops, so whatever follows '!' is ignored. A pattern without '!' simply ends
        // with its lines.
        ended = true;
        break;
      }
      if (c == '$') {
        // y counts from 0 and must stay below the height. With 480 rows, going from row index 470
        // by 9 gives 479 and fits; by 10 it is refused, and the message counts from 1 and names
        // row 481. `run` is a long long, so even Huge does not overflow the sum.
        if (y + run >= MaxImageHeight) {
          return Fail(error, AtLineColumn(n + 1, i + 1) + reaches("row", y + run + 1) + " more than the screen's " +
                                 std::to_string(MaxImageHeight) + " rows");
        }
        y += static_cast<int>(run);
        x = 0;
        continue;
      }
      // '.' and 'A' are states 0 and 1 in the multi-state notation, so a two-state pattern written
      // that way reads like b and o.
      bool dead = c == 'b' || c == '.';
      bool live = c == 'o' || c == 'A';
      // The letters run from state 1 at 'A', so 'C' is state 3 and the last letter taken is state
      // LifeHistoryStates - 1. 'A' itself is already live above.
      if (lifeHistory && c >= 'B' && c < 'A' + LifeHistoryStates - 1) {
        live = LifeHistoryLive(c - 'A' + 1);
        dead = !live;
      }
      if (!dead && !live) {
        // p to y are the prefixes that multi-state RLE puts before a letter for states above 24,
        // so they get the message about states rather than the one about stray characters.
        if (lifeHistory && ((c >= 'B' && c <= 'X') || (c >= 'p' && c <= 'y'))) {
          return Fail(error, AtLineColumn(n + 1, i + 1) + Describe(c) + " is a cell state above " +
                                 std::to_string(LifeHistoryStates - 1) + ", the last of LifeHistory");
        }
        if ((c >= 'B' && c <= 'X') || (c >= 'p' && c <= 'y')) {
          return Fail(error, AtLineColumn(n + 1, i + 1) + Describe(c) +
                                 " is a cell state above 1; only two-state patterns (b and o) can be used");
        }
        return Fail(error, AtLineColumn(n + 1, i + 1) + Describe(c) + " is not part of RLE (b, o, $, ! and run counts)");
      }
      // x + run is the number of columns used, not an index, so a run that exactly fills the row
      // passes: from x = 638 in 640 columns, 2 cells fit and 3 do not. Dead runs are held to the
      // same limit.
      if (x + run > MaxImageWidth) {
        return Fail(error, AtLineColumn(n + 1, i + 1) + reaches("column", x + run) + " more than the world's " +
                               std::to_string(MaxImageWidth) + " columns");
      }
      // Dead runs only move the cursor, so blank cells past the declared width do not widen the
      // picture.
      if (live)
        for (long long k = 0; k < run; ++k) canvas.Set(x + static_cast<int>(k), y);
      x += static_cast<int>(run);
    }
  }
  // Digits still pending when the lines run out have nothing to repeat, which suggests a file cut
  // short.
  if (!count.digits.empty() && !ended) {
    return Fail(error, AtLineColumn(countLine, countColumn) + "a run count with no cell after it");
  }
  canvas.Into(image, "RLE");
  image->rule = lifeHistory ? lifeRule : rule;
  image->note = lifeHistory ? LifeHistoryNote() : "";
  // Empty when no "Pos=" was given, so the picture then claims no place of its own.
  image->gollyTopLeft = pos;
  return true;
}

}  // namespace tablife
