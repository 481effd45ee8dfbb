#include "core/circuit_compiler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "core/window_layout.h"
#include "core/world.h"

namespace tablife::circuit {

namespace {

constexpr int Inputs = WindowRows * WindowColumns;  // 15

// A BDD node: the window bit it tests and its children (0 and 1 are the
// constants, nodes count from 2).
struct Node {
  int var;
  int lo, hi;
};

struct Bdd {
  std::vector<Node> nodes;  // node id k + 2 is nodes[k]
  int root = 0;
};

using Order = std::array<int, Inputs>;  // window bits, the first tested first

// The orders tried: the window bits in index order, and the columns taken in
// a few sequences (within a column the row above, below, then the middle one),
// which keeps the bits one column of the sum depends on together.
std::vector<Order> Orders() {
  std::vector<Order> orders;
  Order natural{};
  for (int i = 0; i < Inputs; ++i) natural[size_t(i)] = Inputs - 1 - i;
  orders.push_back(natural);
  for (const std::array<int, 5>& columns : {std::array<int, 5>{0, 4, 1, 3, 2}, std::array<int, 5>{2, 1, 3, 0, 4},
                                           std::array<int, 5>{0, 1, 2, 3, 4}, std::array<int, 5>{4, 0, 3, 1, 2},
                                           std::array<int, 5>{2, 3, 1, 4, 0}}) {
    Order o{};
    size_t k = 0;
    for (int column : columns)
      for (int row : {0, 2, 1}) o[k++] = int(WindowBit(row, column));
    orders.push_back(o);
  }
  return orders;
}

// The BDD of entry bit `bit` of `table` in `order`, built bottom up from the
// truth table; false when it would hold more than `limit` nodes.
bool Build(const uint8_t* table, unsigned bit, const Order& order, int limit, Bdd& out) {
  // ids[j]: the node of the function whose first `depth` variables (in the
  // order) are the bits of j, most significant first.
  // Where each window bit goes in the order's index, through two tables of
  // the index's low 8 and high 7 bits.
  unsigned place[Inputs] = {};
  for (int level = 0; level < Inputs; ++level) place[order[size_t(level)]] = 1u << (Inputs - 1 - level);
  unsigned low[256] = {}, high[128] = {};
  for (unsigned x = 0; x < 256; ++x)
    for (int v = 0; v < 8; ++v)
      if (x >> v & 1) low[x] |= place[v];
  for (unsigned x = 0; x < 128; ++x)
    for (int v = 0; v < 7; ++v)
      if (x >> v & 1) high[x] |= place[8 + v];
  std::vector<int> ids(RuleTableSize);
  for (unsigned i = 0; i < unsigned(RuleTableSize); ++i) ids[low[i & 255] | high[i >> 8]] = (table[i] >> bit) & 1;
  out.nodes.clear();
  std::unordered_map<uint64_t, int> unique;
  unique.reserve(size_t(std::min(limit, 4096)) * 2 + 16);
  for (int depth = Inputs - 1; depth >= 0; --depth) {
    const int var = order[size_t(depth)];
    for (int j = 0; j < (1 << depth); ++j) {
      const int lo = ids[size_t(2 * j)], hi = ids[size_t(2 * j + 1)];
      if (lo == hi) {
        ids[size_t(j)] = lo;
        continue;
      }
      const uint64_t key = (uint64_t(var) << 48) | (uint64_t(unsigned(lo)) << 24) | uint64_t(unsigned(hi));
      auto [it, fresh] = unique.try_emplace(key, int(out.nodes.size()) + 2);
      if (fresh) {
        if (int(out.nodes.size()) == limit) return false;
        out.nodes.push_back({var, lo, hi});
      }
      ids[size_t(j)] = it->second;
    }
  }
  out.root = ids[0];
  return true;
}

// The slot of the plane that window bit `var` of column `column` reads.
int PlaneOf(int var, int column) {
  const int row = var / WindowColumns, windowColumn = WindowColumns - 1 - var % WindowColumns;
  return PlaneSlot(row, windowColumn - column);
}

// The three BDDs as instructions: each function's nodes in depth-first order
// from its root, a slot taken when a node is computed and given back after its
// last reader, so that few slots are alive at a time.
class Emitter {
 public:
  explicit Emitter(Program& p) : p_(p) {}

  void Emit(const Bdd (&bdds)[3]) {
    // The instruction list first, with node values as slots to be given, then
    // the slots.
    for (int c = 0; c < 3; ++c) {
      memo_.assign(bdds[c].nodes.size() + 2, Unset);
      result_[c] = Value(bdds[c], c + 1, bdds[c].root);
    }
    Allocate();
  }

 private:
  // A value: < 0 names a slot directly (-1 - slot), >= 0 an instruction's
  // result.
  int Value(const Bdd& bdd, int column, int id) {
    if (id == 0) return -1 - ZeroSlot;
    if (id == 1) return -1 - OnesSlot;
    int& memo = memo_[size_t(id)];
    if (memo != Unset) return memo;
    const Node& n = bdd.nodes[size_t(id - 2)];
    const int plane = -1 - PlaneOf(n.var, column);
    if (n.lo == 0 && n.hi == 1) return memo = plane;
    const int hi = Value(bdd, column, n.hi), lo = Value(bdd, column, n.lo);
    Pending ins{Op::Mux, plane, hi, lo};
    if (n.lo == 0) ins = {Op::And, plane, hi, -1 - ZeroSlot};
    if (n.hi == 0) ins = {Op::AndNot, plane, -1 - ZeroSlot, lo};
    if (n.hi == 1) ins = {Op::Or, plane, -1 - OnesSlot, lo};
    if (n.lo == 1) ins = {Op::OrNot, plane, hi, -1 - OnesSlot};
    if (n.hi == 0 && n.lo == 1) ins = {Op::Not, plane, -1 - ZeroSlot, -1 - OnesSlot};
    pending_.push_back(ins);
    return memo = int(pending_.size()) - 1;
  }

  void Allocate() {
    const int count = int(pending_.size());
    std::vector<int> lastUse(size_t(count), -1);
    for (int k = 0; k < count; ++k)
      for (int v : {pending_[size_t(k)].a, pending_[size_t(k)].b, pending_[size_t(k)].c})
        if (v >= 0) lastUse[size_t(v)] = k;
    for (int r : result_)
      if (r >= 0) lastUse[size_t(r)] = count;  // the results live to the end
    std::vector<int> slotOf(size_t(count), -1);
    std::vector<int> free;
    auto slot = [&](int v) { return uint16_t(v < 0 ? -1 - v : slotOf[size_t(v)]); };
    for (int k = 0; k < count; ++k) {
      const Pending& q = pending_[size_t(k)];
      Instruction ins{q.op, 0, slot(q.a), slot(q.b), slot(q.c)};
      // Operands read for the last time give their slots back before the
      // result takes one: every kernel reads all three operands of a vector
      // before it writes that vector's result.
      for (int v : {q.a, q.b, q.c})
        if (v >= 0 && lastUse[size_t(v)] == k && slotOf[size_t(v)] >= 0) {
          free.push_back(slotOf[size_t(v)]);
          slotOf[size_t(v)] = -1;
        }
      if (lastUse[size_t(k)] < 0) continue;  // never read (cannot happen: every node has a reader)
      if (free.empty()) free.push_back(p_.slots++);
      slotOf[size_t(k)] = free.back();
      free.pop_back();
      ins.dst = uint16_t(slotOf[size_t(k)]);
      p_.code.push_back(ins);
    }
    for (int c = 0; c < 3; ++c) p_.result[c] = slot(result_[c]);
  }

  static constexpr int Unset = INT32_MIN;
  struct Pending {
    Op op;
    int a, b, c;
  };
  Program& p_;
  std::vector<Pending> pending_;
  std::vector<int> memo_;
  int result_[3] = {};
};

std::shared_ptr<const Program> CompileNow(const uint8_t* table, int limit) {
  if (!Compilable(table)) return nullptr;
  static const std::vector<Order> orders = Orders();
  Bdd best[3];
  int total = 0;
  for (int c = 0; c < 3; ++c) {
    const unsigned bit = EntryBit(FirstEntryColumn + c);
    bool found = false;
    Bdd bdd;
    for (const Order& order : orders) {
      const int budget = found ? int(best[c].nodes.size()) - 1 : limit - total;
      if (budget < 0 || !Build(table, bit, order, budget, bdd)) continue;
      best[c] = bdd;
      found = true;
    }
    if (!found) return nullptr;
    total += int(best[c].nodes.size());
  }
  auto program = std::make_shared<Program>();
  program->nodes = total;
  Emitter(*program).Emit(best);
  return program;
}

}  // namespace

bool Compilable(const uint8_t* table) {
  if (table[0] != 0) return false;
  uint8_t high = 0;
  for (int i = 0; i < RuleTableSize; ++i) high = uint8_t(high | table[i]);
  return (high & ~7u) == 0;
}

std::shared_ptr<const Program> Compile(const uint8_t* table, int limit) {
  static std::mutex mutex;
  static std::vector<uint8_t> lastTable;
  static int lastLimit = -1;
  static std::shared_ptr<const Program> last;
  std::lock_guard lock(mutex);
  if (lastLimit == limit && lastTable.size() == size_t(RuleTableSize) &&
      std::memcmp(lastTable.data(), table, RuleTableSize) == 0)
    return last;
  last = CompileNow(table, limit);
  lastTable.assign(table, table + RuleTableSize);
  lastLimit = limit;
  return last;
}

}  // namespace tablife::circuit
