/*
 * Turns a rule's text into 512 next states, one for each 3 x 3 neighbourhood, and turns those into
 * a MAP string or the table for 3 x 5 windows. The parser drops blanks, strips a grid suffix,
 * sends MAP strings their own way, replaces a known name by its B/S string and refuses families
 * that need another neighbourhood or more states. The rest fills a birth and a survival set, built
 * from counts and shapes and keyed with the centre dead, which are merged by the centre's state at
 * the end.
 */
#include "rules/rule_string.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

#include "core/window_layout.h"
#include "rules/life_history.h"
#include "rules/named_rules.h"
#include "io/shown_value.h"

namespace tablife {

namespace {

// The bit of neighbourhood index k for the cell at (dx, dy) from the centre,
// dy growing downward.
constexpr unsigned CellBit(int dx, int dy) { return 1u << NeighbourhoodBit(dy + 1, dx + 1); }

// By the layout in the header these are NW 0x100, N 0x80, NE 0x40, W 0x20, E 0x08, SW 0x04, S 0x02
// and SE 0x01; the gap at 0x10 is the centre, so AllNeighbours is 0x1EF.
constexpr unsigned NW = CellBit(-1, -1), N = CellBit(0, -1), NE = CellBit(1, -1);
constexpr unsigned W = CellBit(-1, 0), E = CellBit(1, 0);
constexpr unsigned SW = CellBit(-1, 1), S = CellBit(0, 1), SE = CellBit(1, 1);
constexpr unsigned AllNeighbours = 0x1FFu & ~CentreBit;

struct Shape {
  int count;
  char letter;
  unsigned cells;  // one representative; rotations and reflections are the same shape
};

// One representative per letter for counts 1 to 4; counts 5 to 7 are the
// complements of 8 - n with the same letter.
constexpr Shape Shapes[] = {
    {1, 'c', SE}, {1, 'e', S},
    {2, 'c', SW | SE}, {2, 'e', E | S}, {2, 'a', S | SE}, {2, 'i', W | E}, {2, 'k', W | SE}, {2, 'n', NE | SW},
    {3, 'c', NE | SW | SE}, {3, 'e', W | E | S}, {3, 'a', E | S | SE}, {3, 'i', SW | S | SE},
    {3, 'k', NE | W | S}, {3, 'n', E | SW | SE}, {3, 'j', E | SW | S}, {3, 'q', NE | SW | S},
    {3, 'r', W | E | SE}, {3, 'y', NE | W | SE},
    {4, 'c', NW | NE | SW | SE}, {4, 'e', N | W | E | S}, {4, 'a', E | SW | S | SE},
    {4, 'i', W | E | SW | SE}, {4, 'k', NE | W | S | SE}, {4, 'n', NE | SW | S | SE},
    {4, 'j', NE | W | E | S}, {4, 'q', NE | W | SW | S}, {4, 'r', W | E | S | SE},
    {4, 'y', NE | W | SW | SE}, {4, 't', NE | W | E | SE}, {4, 'w', NE | E | SW | S},
    {4, 'z', NE | W | E | SW},
};

// Counts 0 and 8 have a single arrangement each, so they take no letters. The list for 4 contains
// the letters of every other count, which is why the parser uses LettersFor(4) to ask whether a
// character is a shape letter at all.
constexpr std::string_view LettersFor(int count) {
  switch (count) {
    case 1: case 7: return "ce";
    case 2: case 6: return "ceaikn";
    case 3: case 5: return "ceaiknjqry";
    case 4: return "ceaiknjqrytwz";
    default: return "";
  }
}

// Applies one of the eight symmetries of the square to a set of neighbours.
unsigned Transform(unsigned cells, int symmetry) {
  // Bit 2 of symmetry mirrors left to right, then bits 0 and 1 give the number of clockwise
  // quarter turns. Symmetry 5 takes SE (1, 1) to (-1, 1) and from there to (-1, -1), which is NW.
  unsigned out = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (!(cells & CellBit(dx, dy))) continue;
      int x = dx, y = dy;
      if (symmetry & 4) x = -x;
      for (int r = 0; r < (symmetry & 3); ++r) {
        const int t = x;
        x = -y;
        y = t;
      }
      out |= CellBit(x, y);
    }
  }
  return out;
}

int CountNeighbours(unsigned cells) { return __builtin_popcount(cells & AllNeighbours); }

// Every neighbour set of `count` live neighbours that has shape `letter`.
std::bitset<512> ShapeSet(int count, char letter) {
  // Counts 5 to 7 are found through their dead neighbours: 7c uses the row 1c, whose SE becomes
  // the one dead corner, 0x1EF & ~0x01 = 0x1EE. A symmetric shape sets the same index repeatedly,
  // which is harmless; 4e gives one index for all eight symmetries.
  const bool complement = count > 4;
  const int base = complement ? 8 - count : count;
  std::bitset<512> set;
  for (const Shape& shape : Shapes) {
    if (shape.count != base || shape.letter != letter) continue;
    for (int sym = 0; sym < 8; ++sym) {
      const unsigned cells = Transform(shape.cells, sym);
      set[complement ? (AllNeighbours & ~cells) : cells] = true;
    }
  }
  return set;
}

std::bitset<512> CountSet(int count) {
  std::bitset<512> set;
  // Indices with the centre alive are left out because Parse clears the centre bit before it looks
  // a neighbourhood up. Count 2 gives 28 entries, the ways to pick 2 of 8.
  for (unsigned k = 0; k < 512; ++k)
    if (!(k & CentreBit) && CountNeighbours(k) == count) set[k] = true;
  return set;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

constexpr char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Quote(char c) {
  if (std::isprint(static_cast<unsigned char>(c))) return std::string("'") + c + "'";
  char text[16];
  std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned char>(c));
  return text;
}

// What a bounded-grid suffix of Golly's, after the ':', makes of the plane.
std::string GridKind(std::string_view suffix) {
  const char kind = suffix.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(suffix[0])));
  switch (kind) {
    case 't': return "a torus";
    case 'p': return "a plane with edges";
    case 'k': return "a Klein bottle";
    case 'c': return "a cross-surface";
    case 's': return "a sphere";
    default: return "no grid Golly knows";
  }
}

// Good for one string: Parse alters chars_ and the flags are not reset. The text is held as a view
// and must outlive the parser; error may be null.
class RuleParser {
 public:
  RuleParser(std::string_view text, std::string* error) : text_(text), error_(error) {
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] != ' ' && text[i] != '\t') chars_.push_back({text[i], i + 1});
  }

  bool Parse(Rule* rule) {
    if (chars_.empty()) return Fail("the rule is empty (Life is B3/S23)");
    if (!StripTopology()) return false;
    // MAP strings leave here, before the name and family checks: base64 may contain '/' and digits
    // or end in 'h', which those checks would read as another family. The prefix is matched
    // without case, but the characters after it keep theirs, as base64 needs.
    if (chars_.size() >= 3 && LowerAt(0) == 'm' && LowerAt(1) == 'a' && LowerAt(2) == 'p') return ParseMap(rule);
    if (!TakeName() || !RefuseFamilies()) return false;

    std::bitset<512> birth, survival;
    bool named = false;
    for (const auto& c : chars_)
      if (Lower(c.first) == 'b' || Lower(c.first) == 's') named = true;

    size_t i = 0;
    int slashes = 0;
    // Index plus one of the first '_', with 0 for none. Whether it is allowed depends on letters
    // that may come after it, so the check waits until both parts are read.
    size_t underscore = 0;
    auto slash = [&]() {
      if (chars_[i].first == '_' && underscore == 0) underscore = i + 1;
      return ++slashes;
    };
    if (named) {
      bool sawBirth = false, sawSurvival = false;
      int parts = 0;
      // The parts may come in either order, with or without a slash, and one left out stays empty:
      // with B3 alone nothing survives. ParseSet succeeds only at a slash, 'b', 's' or the end, so
      // the last branch is met before the first part or right after a slash, as in B3/23.
      while (i < chars_.size()) {
        const char c = LowerAt(i);
        if (c == 'b' || c == 's') {
          bool& seen = c == 'b' ? sawBirth : sawSurvival;
          if (seen) return FailAt(i, std::string("a second '") + chars_[i].first + "'");
          seen = true;
          ++parts;
          ++i;
          if (!ParseSet(i, c == 'b' ? birth : survival)) return false;
        } else if (c == '/' || c == '_') {
          if (slashes == 1) return FailAt(i, "a second '/'");
          if (parts != 1) return FailAt(i, "'/' must stand between the birth and the survival part");
          slash();
          ++i;
        } else {
          return FailAt(i, Unexpected(c, "must follow 'B' or 'S'"));
        }
      }
    } else {
      // No letters: survival counts, a slash, birth counts.
      if (!ParseSet(i, survival)) return false;
      // With no slash there is no telling whether the digits mean birth or survival. Otherwise
      // ParseSet stopped at '/' or '_', since this branch has no 'b' or 's'.
      if (i == chars_.size()) {
        return Fail("it has no 'B', 'S' or '/': write it as B3/S23 or 23/3");
      }
      slash();
      ++i;
      if (!ParseSet(i, birth)) return false;
      if (i < chars_.size()) return FailAt(i, "a second '/'");
    }
    if (underscore != 0 && !lettersUsed_) {
      return FailAt(underscore - 1, "'_' stands for '/' only in a rule with neighbourhood letters");
    }

    // Both sets are keyed with the centre dead, so the centre bit is masked off and just chooses
    // between them. For B3/S23, index 0x38 (W, centre, E) looks up survival[0x28], two neighbours,
    // and the cell lives on.
    for (unsigned k = 0; k < 512; ++k) {
      const unsigned around = k & AllNeighbours;
      rule->next[k] = (k & CentreBit) ? survival[around] : birth[around];
    }
    return true;
  }

 private:
  char LowerAt(size_t i) const { return Lower(chars_[i].first); }
  static char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

  bool Fail(const std::string& what) {
    // cannotRun_ picks the wording, so it has to be set before this runs. The text is quoted as it
    // was given, not from chars_, which may be trimmed or replaced by then.
    if (error_) *error_ = (cannotRun_ ? "rule \"" : "invalid rule \"") + ShownValue(text_) + "\"" +
                          (cannotRun_ ? " cannot run on this world: " : ": ") + what;
    return false;
  }
  // A rule of a family the world cannot run: its message says so.
  bool RefuseAt(size_t i, const std::string& what) {
    cannotRun_ = true;
    return FailAt(i, what);
  }
  bool Refuse(const std::string& what) {
    cannotRun_ = true;
    return Fail(what);
  }

  std::string Lowered() const {
    std::string text;
    for (const auto& c : chars_) text += Lower(c.first);
    return text;
  }

  // A rule's name stands for its B/S string.
  bool TakeName() {
    std::string name;
    for (const auto& c : chars_) name += c.first;
    // The replacement characters carry position 0, as they have no place in the typed text. A
    // string that is no name stays as it is, and the result is true either way.
    if (const NamedRule* named = FindNamedRule(name)) {
      chars_.clear();
      for (const char c : named->rule) chars_.push_back({c, 0});
    }
    return true;
  }

  // Golly's other rule families, each told by its own form.
  bool RefuseFamilies() {
    const std::string text = Lowered();
    const auto digitAt = [&](size_t i) { return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); };
    if (text[0] == 'r' && digitAt(1)) {
      return Refuse("Larger than Life rules (R2,C0,M1,S34..58,B34..45,NM) count neighbours beyond the 3 x 3 "
                    "neighbourhood, and a rule table holds only that");
    }
    if (text[0] == 'w' && digitAt(1)) {
      return Refuse("Wolfram's rules (W110) are one-dimensional; the world is a plane");
    }
    std::string lifeRule;
    std::string name;
    for (const auto& c : chars_) name += c.first;
    if (IsLifeHistoryRule(name, &lifeRule)) {
      return Refuse("LifeHistory has 7 states, and the world's cells are live or dead; its live cells follow "
                    "Life: use B3/S23");
    }
    // A third part: the number of states of a Generations rule, or Golly's
    // V or H for another neighbourhood.
    size_t second = 0;
    int slashes = 0;
    for (size_t i = 0; i < text.size() && second == 0; ++i)
      if ((text[i] == '/' || text[i] == '_') && ++slashes == 2) second = i;
    if (second != 0) {
      const std::string third = text.substr(second + 1);
      const size_t digits = third.find_first_of("0123456789");
      if (third == "v" || third == "h") return RefuseAt(second, Neighbourhood(third[0]));
      // The third part must be digits alone or digits after one 'c' or 'g', as in B2/S/3 or
      // B2/S/C3. Anything else, an empty third part included, falls through to the later checks.
      if (digits != std::string::npos && digits <= 1 &&
          third.find_first_not_of("0123456789", digits) == std::string::npos && (digits == 0 || third[0] == 'c' || third[0] == 'g')) {
        const std::string states = third.substr(digits);
        if (states == "2") {
          // Two states, live and dead: the rule without its third part.
          std::string twoState;
          for (size_t i = 0; i < second; ++i) twoState += chars_[i].first;
          Rule unused;
          // The nesting stops after this one call: twoState holds a single separator, so it has no
          // third part of its own. A prefix that does not parse gets the general refusal below.
          if (ParseRule(twoState, &unused, nullptr)) {
            return RefuseAt(second, "a second '/' makes it a Generations rule; one of 2 states is the rule without "
                                    "its state count: " + twoState);
          }
        }
        return RefuseAt(second, "a second '/' makes it a Generations rule of " + ShownValue(states) +
                                    " states, whose cells die through states between live and dead; the world's "
                                    "cells are only live or dead");
      }
    }
    // A digit or slash is required so that a plain word ending in 'h' or 'v' is treated as an
    // unknown name instead.
    if (!text.empty() && (text.back() == 'v' || text.back() == 'h') && text.find_first_of("0123456789/") != std::string::npos) {
      return RefuseAt(chars_.size() - 1, Neighbourhood(text.back()));
    }
    // Letters that are no rule string and no name known.
    if (text.find_first_of("0123456789") == std::string::npos && text.find_first_not_of("bs/_") != std::string::npos) {
      // Strings made up of just b, s, '/' and '_' do not come here, because B/S is a valid rule
      // with two empty sets.
      return Fail("no rule of that name is known here; names are those of LifeWiki's Life-like rules (Life, "
                  "HighLife, Seeds, Day & Night, ...: 'tablife-kit rule --help' lists them), else give B/S counts");
    }
    return true;
  }

  static std::string Neighbourhood(char suffix) {
    return suffix == 'v' ? "von Neumann rules (Golly's V) count only the four orthogonal neighbours; a rule here "
                           "reads the whole 3 x 3 neighbourhood"
                         : "hexagonal rules (Golly's H) need a hexagonal grid; the world is square and a rule here "
                           "reads the whole 3 x 3 neighbourhood";
  }
  bool FailAt(size_t i, const std::string& what) {
    if (i >= chars_.size()) return Fail("at the end: " + what);
    return Fail(Quote(chars_[i].first) + " at position " + std::to_string(chars_[i].second) + ": " + what);
  }

  std::string Unexpected(char c, const std::string& placeRule) {
    // Sets cannotRun_ as a side effect: the argument is evaluated before FailAt builds its
    // message, so B2V/S3 is reported as a rule that cannot run on this world, not as an invalid
    // one.
    if (c == 'v' || c == 'h') {
      cannotRun_ = true;
      return Neighbourhood(c);
    }
    if (c >= '0' && c <= '9') return "a count " + placeRule;
    if (c == '-') return "'-' can only follow a digit";
    if (LettersFor(4).find(c) != std::string_view::npos) return "a neighbourhood letter can only follow a digit";
    return "not part of a rule";
  }

  // A bounded-grid suffix may name this world's own topology, which is then
  // what it already is; anything else cannot be had.
  bool StripTopology() {
    // Only the first ':' matters, since each path from it returns. The comparison is exact apart
    // from case and blanks, and a match cuts the string there: B3/S23:T640,478+1 goes on as
    // B3/S23.
    for (size_t i = 0; i < chars_.size(); ++i) {
      if (chars_[i].first != ':') continue;
      std::string suffix, given;
      for (size_t j = i + 1; j < chars_.size(); ++j) suffix += LowerAt(j), given += chars_[j].first;
      if (suffix != "t640,478+1") {
        return RefuseAt(i, "the world is fixed, a 640 x 478 torus joined with a shift of one row (Golly's "
                           "':T640,478+1'), and ':" + ShownValue(given) + "' is " + GridKind(suffix) +
                           (suffix.size() > 1 && suffix[0] == 't' ? " of another size or join" : "") +
                           ", on which the same pattern behaves otherwise");
      }
      chars_.resize(i);
      if (chars_.empty()) return Fail("the rule is empty (Life is B3/S23)");
      return true;
    }
    return true;
  }

  // Counts with optional letters, up to '/', '_', 'B', 'S' or the end.
  bool ParseSet(size_t& i, std::bitset<512>& set) {
    bool seen[9] = {};
    while (i < chars_.size()) {
      const char c = LowerAt(i);
      if (c == '/' || c == '_' || c == 'b' || c == 's') return true;
      if (c < '0' || c > '9') return FailAt(i, Unexpected(c, "belongs here"));
      const int count = c - '0';
      if (count > 8) return FailAt(i, "neighbour counts run from 0 to 8");
      if (seen[count]) return FailAt(i, "count " + std::to_string(count) + " is given twice");
      seen[count] = true;
      ++i;

      bool negated = false;
      if (i < chars_.size() && chars_[i].first == '-') {
        negated = true;
        ++i;
      }
      const std::string_view valid = LettersFor(count);
      std::bitset<512> shapes;
      std::string letters;
      while (i < chars_.size() && std::isalpha(static_cast<unsigned char>(chars_[i].first)) &&
             LowerAt(i) != 'b' && LowerAt(i) != 's') {
        const char letter = LowerAt(i);
        if (LettersFor(4).find(letter) == std::string_view::npos) break;  // reported by the caller's loop
        if (valid.empty()) return FailAt(i, "count " + std::to_string(count) + " takes no letters");
        if (valid.find(letter) == std::string_view::npos) {
          return FailAt(i, "not a letter for count " + std::to_string(count) + " (letters: " +
                               std::string(valid) + ")");
        }
        if (letters.find(letter) != std::string::npos) return FailAt(i, "letter given twice");
        letters += letter;
        shapes |= ShapeSet(count, letter);
        ++i;
      }
      if (negated && letters.empty()) return FailAt(i, "'-' must be followed by neighbourhood letters");
      if (!letters.empty()) lettersUsed_ = true;
      // A bare 2 adds all 28 pairs, 2a the 8 of that shape, 2-a the other 20. Letters are combined
      // before the negation, so 2-ac leaves out both shapes.
      if (letters.empty()) {
        set |= CountSet(count);
      } else if (negated) {
        set |= CountSet(count) & ~shapes;
      } else {
        set |= shapes;
      }
      if (i < chars_.size() && chars_[i].first == '-') return FailAt(i, "'-' can only follow a digit");
    }
    return true;
  }

  bool ParseMap(Rule* rule) {
    size_t end = chars_.size();
    for (int pad = 0; pad < 2 && end > 3 && chars_[end - 1].first == '='; ++pad) --end;
    const size_t length = end - 3;
    for (size_t i = 3; i < end; ++i)
      if (Base64Value(chars_[i].first) < 0) return FailAt(i, "not a base64 character");
    if (length == 22) return Fail("hexagonal MAP strings are not supported; give all 512 neighbourhoods");
    if (length == 6) return Fail("von Neumann MAP strings are not supported; give all 512 neighbourhoods");
    if (length != 86) {
      return Fail("the MAP string has " + std::to_string(length) +
                  " base64 characters; all 512 neighbourhoods take 86");
    }
    // Six neighbourhoods per character, the lowest index in the highest bit: k = 8 is bit 3 of the
    // second character. The 86 characters hold 516 bits, so the low four of the last one are
    // ignored.
    for (unsigned k = 0; k < 512; ++k) {
      const int value = Base64Value(chars_[3 + k / 6].first);
      rule->next[k] = (value >> (5 - k % 6)) & 1;
    }
    return true;
  }

  std::string_view text_;
  std::string* error_;
  std::vector<std::pair<char, size_t>> chars_;  // with their 1-based positions in text_ (0 from a name)
  bool lettersUsed_ = false;
  bool cannotRun_ = false;
};

}  // namespace

bool ParseRule(std::string_view text, Rule* rule, std::string* error) {
  // Parsing goes into a local rule, so the caller's rule is unchanged when it fails.
  Rule parsed;
  RuleParser parser(text, error);
  if (!parser.Parse(&parsed)) return false;
  *rule = parsed;
  return true;
}

std::vector<uint8_t> BuildRuleTable(const Rule& rule) {
  // One entry for each of the 2^15 windows, with a value from 0 to 7. For a rule with birth on
  // empty, all three columns of window 0 read next[0], so entry 0 is 7.
  std::vector<uint8_t> table(32768);
  for (unsigned index = 0; index < table.size(); ++index) {
    unsigned entry = 0;
    for (int column = FirstEntryColumn; column <= LastEntryColumn; ++column)
      if (rule.next[NeighbourhoodAt(index, column)]) entry |= 1u << EntryBit(column);
    table[index] = static_cast<uint8_t>(entry);
  }
  return table;
}

std::string FormatRuleTable(const std::vector<uint8_t>& table) {
  std::string text;
  text.reserve(table.size() * 4);
  for (const uint8_t entry : table) {
    text += std::to_string(2 * unsigned(entry));
    text += "\r\n";
  }
  return text;
}

std::string_view NeighbourLetters(int count) { return LettersFor(count); }

std::bitset<512> NeighbourShapes(int count, char letter) {
  return letter == 0 ? CountSet(count) : ShapeSet(count, letter);
}

std::string FormatMap(const Rule& rule) {
  std::string text = "MAP";
  for (unsigned group = 0; group < 86; ++group) {
    unsigned value = 0;
    for (unsigned b = 0; b < 6; ++b) {
      // In the last group k runs to 515. The test k < 512 comes first so that the bitset is not
      // read beyond its end, and the four spare bits become zeros.
      const unsigned k = group * 6 + b;
      value = (value << 1) | (k < 512 && rule.next[k] ? 1u : 0u);
    }
    text += Base64Alphabet[value];
  }
  return text;
}

}  // namespace tablife
