#include "patterns/macrocell.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "rules/life_history.h"
#include "patterns/reader_support.h"

namespace tablife {

using namespace detail;

namespace {

// Leaves are level 3 (8 x 8 cells), their rows packed a byte each, the
// leftmost cell in the top bit.
constexpr int LeafLevel = 3;

struct Node {
  int level = 0;
  bool live = false;   // any live cell below
  uint32_t child[4]{};  // NW, NE, SW, SE: node numbers, or at level 1 the cells (0 or 1)
  uint8_t rows[8]{};    // a leaf's cells
  bool leaf = false;
  // The box of the live cells below, from the node's top-left corner (when
  // live): the span of a pattern is known without a walk over its cells.
  int minX = 0, minY = 0, maxX = 0, maxY = 0;

  // Takes the live cell, or the box of live cells, at (x0, y0) to (x1, y1).
  void Cover(int x0, int y0, int x1, int y1) {
    if (!live) {
      minX = x0, minY = y0, maxX = x1, maxY = y1, live = true;
      return;
    }
    minX = x0 < minX ? x0 : minX, minY = y0 < minY ? y0 : minY;
    maxX = x1 > maxX ? x1 : maxX, maxY = y1 > maxY ? y1 : maxY;
  }
};

class Reader {
 public:
  explicit Reader(std::string* error) : error_(error) { nodes_.emplace_back(); }  // node 0: empty

  bool Parse(const std::vector<std::string_view>& lines, std::string* rule) {
    for (size_t n = 1; n < lines.size(); ++n) {
      const std::string_view line = TrimRight(TrimLeft(lines[n]));
      line_ = n + 1;
      if (line.empty()) continue;
      if (line[0] == '#') {
        if (line.size() >= 2 && line[1] == 'R') *rule = std::string(TrimLeft(line.substr(2)));
        continue;
      }
      if (lifeHistory_ < 0) lifeHistory_ = IsLifeHistoryRule(*rule, nullptr) ? 1 : 0;
      const bool ok = line[0] == '.' || line[0] == '*' || line[0] == '$' ? Leaf(line) : Inner(line);
      if (!ok) return false;
    }
    if (nodes_.size() == 1) return Fail(error_, "no nodes: a macrocell file holds at least one after its header");
    return true;
  }

  // The box of all live cells, in Golly's coordinates.
  CellBounds Bounds() const {
    const Node& root = nodes_.back();
    const GollyPoint corner = RootCorner();
    CellBounds bounds;
    if (root.live) {
      bounds.Add(corner.x + root.minX, corner.y + root.minY);
      bounds.Add(corner.x + root.maxX, corner.y + root.maxY);
    }
    return bounds;
  }

  // Calls cell(x, y) for every live cell, in Golly's coordinates; stops when
  // cell returns false.
  template <typename Cell>
  bool ForEachCell(Cell cell) const {
    const GollyPoint corner = RootCorner();
    return Walk(uint32_t(nodes_.size() - 1), corner.x, corner.y, cell);
  }

 private:
  // Where Golly puts the root's top-left cell. Golly's trees hold y growing
  // upward and the root's 2^K rows from -2^(K-1) to 2^(K-1) - 1 of it; the
  // top row, written first, is thus y = 1 - 2^(K-1) when y grows downward.
  GollyPoint RootCorner() const {
    const long long half = 1LL << (nodes_.back().level - 1);
    return {-half, 1 - half};
  }

  bool Error(const std::string& what) { return Fail(error_, AtLine(line_) + what); }

  bool Leaf(std::string_view line) {
    Node node;
    node.level = LeafLevel;
    node.leaf = true;
    int x = 0, y = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '$') {
        if (y == 8) return Error("a leaf has more than 8 rows");
        ++y;
        x = 0;
        continue;
      }
      if (c != '.' && c != '*') return Error(Describe(c) + " in a leaf, which holds '.' dead, '*' live and '$'");
      if (y >= 8) return Error("a leaf has more than 8 rows");
      if (x >= 8) return Error("a leaf row of more than 8 cells");
      if (c == '*') {
        node.rows[y] = static_cast<uint8_t>(node.rows[y] | (0x80 >> x));
        node.Cover(x, y, x, y);
      }
      ++x;
    }
    return Add(node);
  }

  bool Inner(std::string_view line) {
    long long values[5];
    size_t at = 0;
    for (int k = 0; k < 5; ++k) {
      while (at < line.size() && IsBlank(line[at])) ++at;
      GivenNumber number;
      bool negative = false;
      const size_t start = at;
      if (!ReadSigned(line, &at, &number, &negative) || negative || (at < line.size() && !IsBlank(line[at]))) {
        at = start;
        return Error((at < line.size() ? Describe(line[at]) + ": " : std::string()) +
                     "a node line is its level and four node numbers, 'K NW NE SW SE'");
      }
      values[k] = number.value;
    }
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at != line.size()) return Error(Describe(line[at]) + " after the node's four children");
    const long long level = values[0];
    if (level < 1) return Error("a node of level " + std::to_string(level) + "; levels run from 1");
    if (level > MaxMacrocellLevel) {
      return Error("a node of level " + std::to_string(level) + " nests deeper than the world: no pattern of the " +
                   std::to_string(MaxImageWidth) + " x " + std::to_string(MaxImageHeight) +
                   " screen needs more than level " + std::to_string(MaxMacrocellLevel) + " (" +
                   std::to_string(1 << MaxMacrocellLevel) + " cells a side)");
    }
    Node node;
    node.level = static_cast<int>(level);
    const uint32_t self = uint32_t(nodes_.size());
    for (int k = 0; k < 4; ++k) {
      const long long child = values[k + 1];
      if (level == 1) {
        // The cells themselves, as states.
        if (child > 1 && lifeHistory_ != 1) {
          return Error("cell state " + std::to_string(child) + "; only two-state patterns (0 and 1) can be used");
        }
        if (child >= LifeHistoryStates) {
          return Error("cell state " + std::to_string(child) + "; LifeHistory has states 0 to " +
                       std::to_string(LifeHistoryStates - 1));
        }
        node.child[k] = lifeHistory_ == 1 ? uint32_t(LifeHistoryLive(static_cast<int>(child))) : uint32_t(child);
        if (node.child[k] != 0) node.Cover(k & 1, k >> 1, k & 1, k >> 1);
        continue;
      }
      if (child == self) return Error("node " + std::to_string(self) + " is its own child: a loop");
      if (child > self) {
        return Error("node " + std::to_string(self) + " points forward to node " + std::to_string(child) +
                     ", which is not defined before it (nodes refer only to earlier lines)");
      }
      const Node& below = nodes_[size_t(child)];
      if (child != 0 && below.level != level - 1) {
        return Error("node " + std::to_string(child) + " is of level " + std::to_string(below.level) +
                     ", but a level-" + std::to_string(level) + " node's children are of level " +
                     std::to_string(level - 1));
      }
      node.child[k] = uint32_t(child);
      if (below.live) {
        const int x = (k & 1) << (level - 1), y = (k >> 1) << (level - 1);
        node.Cover(x + below.minX, y + below.minY, x + below.maxX, y + below.maxY);
      }
    }
    return Add(node);
  }

  bool Add(const Node& node) {
    nodes_.push_back(node);
    return true;
  }

  template <typename Cell>
  bool Walk(uint32_t index, long long x0, long long y0, Cell& cell) const {
    const Node& node = nodes_[index];
    if (!node.live) return true;
    if (node.leaf) {
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          if ((node.rows[y] >> (7 - x)) & 1)
            if (!cell(x0 + x, y0 + y)) return false;
      return true;
    }
    if (node.level == 1) {
      for (int k = 0; k < 4; ++k)
        if (node.child[k] && !cell(x0 + (k & 1), y0 + (k >> 1))) return false;
      return true;
    }
    const long long half = 1LL << (node.level - 1);
    for (int k = 0; k < 4; ++k)
      if (node.child[k] && !Walk(node.child[k], x0 + (k & 1) * half, y0 + (k >> 1) * half, cell)) return false;
    return true;
  }

  std::string* error_;
  std::vector<Node> nodes_;
  size_t line_ = 0;
  int lifeHistory_ = -1;  // known at the first node, after the header's #R line
};

}  // namespace

bool HasMacrocellMagic(std::string_view bytes) { return bytes.rfind("[M2]", 0) == 0; }

bool ParseMacrocell(std::string_view text, CellImage* image, std::string* error) {
  const std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty() || !HasMacrocellMagic(lines[0])) {
    return Fail(error, AtLine(1) + "a macrocell file begins with '[M2]'");
  }
  std::string rule;
  Reader reader(error);
  if (!reader.Parse(lines, &rule)) return false;
  if (const CellBounds bounds = reader.Bounds(); !bounds.Fits()) return Fail(error, bounds.TooBig());
  if (!DrawInBox([&](auto cell) { return reader.ForEachCell(cell); }, "macrocell", image, error)) return false;
  std::string lifeRule;
  if (IsLifeHistoryRule(rule, &lifeRule)) {
    image->note = LifeHistoryNote();
    rule = lifeRule;
  }
  image->rule = rule;
  return true;
}

}  // namespace tablife
