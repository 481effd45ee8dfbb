// Every kernel this processor supports against the reference step: random
// tables of each class it accepts, random and structured worlds with garbage in
// the halo rows, the single halo bytes and the padding around them, the whole
// grid storage and plane storage compared after every generation.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/chain_kernel.h"
#include "core/circuit_compiler.h"
#include "core/circuit_kernel.h"
#include "core/kernel.h"
#include "core/reference_step.h"
#include "core/rule_class.h"
#include "core/splitmix.h"
#include "core/table_kernel.h"
#include "core/tiled_kernel.h"
#include "core/window_layout.h"
#include "core/world.h"

namespace tablife {
namespace {

// A grid and a plane in padded storage: a kernel that writes outside its bytes
// shows up in the comparison of the padding.
struct State {
  GridStorage grid;
  GridStorage plane;
  uint8_t* Grid() { return grid.Row0(); }
  uint8_t* Plane() { return plane.Row0(); }
};

bool CellOf(const uint8_t* grid, int row, int col) { return (grid[row * RowBytes + col / 8] >> (7 - col % 8)) & 1; }
void SetCell(uint8_t* grid, int row, int col) {
  grid[row * RowBytes + col / 8] = static_cast<uint8_t>(grid[row * RowBytes + col / 8] | (0x80u >> (col % 8)));
}

// A world as loaded: the grid's rows 1 to 478 drawn into the plane as well;
// every other byte of both storages (halo rows, single halo bytes, padding)
// random, and different in the grid and the plane.
using Painter = std::function<void(uint8_t* rows, SplitMix& rng)>;
State MakeWorld(const Painter& paint, uint64_t seed) {
  State s;
  SplitMix rng(seed);
  for (auto* storage : {&s.grid, &s.plane})
    for (uint8_t& b : storage->bytes) b = static_cast<uint8_t>(rng.Next());
  std::vector<uint8_t> rows(PlaneBytes, 0);
  paint(rows.data(), rng);
  std::memcpy(s.Grid() + RowBytes, rows.data() + RowBytes, WorldRows * RowBytes);
  std::memcpy(s.Plane() + RowBytes, rows.data() + RowBytes, WorldRows * RowBytes);
  return s;
}

void Soup(uint8_t* rows, SplitMix& rng, int percent) {
  for (int r = 1; r <= WorldRows; ++r)
    for (int c = 0; c < 640; ++c)
      if (rng.Next() % 100 < uint64_t(percent)) SetCell(rows, r, c);
}

// Cells on every seam: the first and last cells of rows 1, 2, 477 and 478
// (reached through the single halo bytes and the horizontal wrap), the last
// cells of bytes 78 and 79 of row 478, a full row, a full column, a block
// across the right edge and a few scattered clusters.
void Seams(uint8_t* rows, SplitMix& rng) {
  for (int r : {1, 2, 3, 238, 476, 477, 478})
    for (int c : {0, 1, 7, 8, 631, 632, 637, 638, 639}) SetCell(rows, r, c);
  for (int c = 0; c < 640; ++c) SetCell(rows, 240, c);
  for (int r = 1; r <= WorldRows; ++r) SetCell(rows, r, 320);
  for (int r : {100, 101})
    for (int c : {0, 639}) SetCell(rows, r, c);
  for (int k = 0; k < 40; ++k) {
    const int r = 1 + int(rng.Next() % WorldRows), c = int(rng.Next() % 640);
    for (int d = 0; d < 9; ++d)
      if (rng.Next() & 1) SetCell(rows, 1 + (r + d / 3 - 1 + WorldRows - 1) % WorldRows, (c + d % 3) % 640);
  }
}

// Short runs of active rows starting on odd and even rows, near the top and
// the bottom, in the last 16 bytes of the rows (a fast kernel may give two
// rows one vector there): blinkers across bytes 63 and 64 and near the right
// edge, with quiet rows between them.
void LastBytes(uint8_t* rows, SplitMix&) {
  for (int r : {1, 10, 21, 33, 46, 99, 100, 476})
    for (int d = 0; d < 3; ++d) {
      SetCell(rows, r + d, 511);
      SetCell(rows, r + 1, 636 + d);
    }
}

struct WorldCase {
  const char* name;
  Painter paint;
  int generations;
};

const std::vector<WorldCase>& Worlds() {
  static const std::vector<WorldCase> worlds = {
      {"soup 50%", [](uint8_t* r, SplitMix& s) { Soup(r, s, 50); }, 24},
      {"soup 4%", [](uint8_t* r, SplitMix& s) { Soup(r, s, 4); }, 40},
      {"seams", Seams, 40},
      {"last bytes", LastBytes, 12},
      {"empty", [](uint8_t*, SplitMix&) {}, 3},
  };
  return worlds;
}

// Tables of each class, those whose entry 0 is set last.
struct TableCase {
  std::string name;
  std::vector<uint8_t> table;
};

std::vector<uint8_t> LifeLike(LifeLikeRule rule) {
  std::vector<uint8_t> t(RuleTableSize);
  FillLifeLikeTable(rule, t.data());
  return t;
}

std::vector<uint8_t> RandomEntries(uint64_t seed, unsigned below, unsigned zeroPercent) {
  SplitMix rng(seed);
  std::vector<uint8_t> t(RuleTableSize);
  for (uint8_t& e : t) e = rng.Next() % 100 < zeroPercent ? uint8_t{0} : static_cast<uint8_t>(rng.Next() % below);
  t[0] = 0;
  return t;
}

LifeLikeRule Rule(const char* birth, const char* survive) {
  LifeLikeRule rule;
  for (const char* b = birth; *b; ++b) rule.birth = uint16_t(rule.birth | (1u << (*b - '0')));
  for (const char* s = survive; *s; ++s) rule.survive = uint16_t(rule.survive | (1u << (*s - '0')));
  return rule;
}

std::vector<uint8_t> WithEntryZero(std::vector<uint8_t> table, uint8_t entry0) {
  table[0] = entry0;
  return table;
}

// A rule on the whole 3 x 5 window: each of the three middle cells is born
// with a count in `birth` and survives with one in `survive` of the other 14
// cells of the window (bit n: n cells).
std::vector<uint8_t> WideWindow(uint32_t birth, uint32_t survive) {
  std::vector<uint8_t> t(RuleTableSize);
  for (unsigned i = 0; i < unsigned(RuleTableSize); ++i)
    for (int c = FirstEntryColumn; c <= LastEntryColumn; ++c) {
      const unsigned self = WindowCell(i, 1, c), others = unsigned(__builtin_popcount(i)) - self;
      if (((self ? survive : birth) >> others) & 1u) t[i] = static_cast<uint8_t>(t[i] | (1u << EntryBit(c)));
    }
  return t;
}

// A rule map (one next state for each of the 512 neighbourhoods, as isotropic
// and Hensel rules are) in all three columns: a random one, whose births on
// an empty centre are kept to `birthPercent` so that a sparse one settles.
std::vector<uint8_t> RandomMap(uint64_t seed, unsigned birthPercent) {
  SplitMix rng(seed);
  bool next[512];
  for (unsigned k = 0; k < 512; ++k) {
    const bool alive = (k >> NeighbourhoodBit(1, 1)) & 1u;
    next[k] = k != 0 && (alive ? rng.Next() % 2 == 0 : rng.Next() % 100 < birthPercent);
  }
  std::vector<uint8_t> t(RuleTableSize);
  for (unsigned i = 0; i < unsigned(RuleTableSize); ++i)
    for (int c = FirstEntryColumn; c <= LastEntryColumn; ++c)
      if (next[NeighbourhoodAt(i, c)]) t[i] = static_cast<uint8_t>(t[i] | (1u << EntryBit(c)));
  return t;
}

// A different Life-like rule in each column.
std::vector<uint8_t> PerColumn(LifeLikeRule first, LifeLikeRule second, LifeLikeRule third) {
  const auto a = LifeLike(first), b = LifeLike(second), c = LifeLike(third);
  std::vector<uint8_t> t(RuleTableSize);
  for (int i = 0; i < RuleTableSize; ++i) t[size_t(i)] = static_cast<uint8_t>((a[size_t(i)] & 4u) | (b[size_t(i)] & 2u) | (c[size_t(i)] & 1u));
  return t;
}

const std::vector<TableCase>& EntryZeroSetTables() {
  static const std::vector<TableCase> tables = {
      {"B03/S23", LifeLike(Rule("03", "23"))},
      {"B0/S8", LifeLike(Rule("0", "8"))},
      {"entries 0..7, sparse, entry 0 = 1", WithEntryZero(RandomEntries(21, 8, 85), 1)},
      {"entries 0..7, sparse, entry 0 = 2", WithEntryZero(RandomEntries(22, 8, 85), 2)},
      {"entries 0..7, dense, entry 0 = 7", WithEntryZero(RandomEntries(23, 8, 0), 7)},
      {"entries 0..255, sparse, entry 0 = 255", WithEntryZero(RandomEntries(24, 256, 90), 255)},
  };
  return tables;
}

const std::vector<TableCase>& Tables() {
  static const std::vector<TableCase> tables = [] {
    std::vector<TableCase> t;
    // Life-like: Conway's own fast path, rules that use counts 0 and 8 (the
    // two counts a mod-8 count would confuse) and random ones.
    for (auto [b, s] : std::vector<std::pair<const char*, const char*>>{
             {"3", "23"}, {"36", "23"}, {"1357", "1357"}, {"38", "08"}, {"2", ""}, {"45678", "2345"}, {"8", "0"}})
      t.push_back({std::string("B") + b + "/S" + s, LifeLike(Rule(b, s))});
    SplitMix rng(7);
    for (int i = 0; i < 3; ++i) {
      LifeLikeRule rule{uint16_t(rng.Next() & 0x1FE), uint16_t(rng.Next() & 0x1FF)};
      t.push_back({"random " + LifeLikeRuleName(rule), LifeLike(rule)});
    }
    // Conway's table with one entry changed: no longer one rule in all columns.
    auto nearly = LifeLike(Rule("3", "23"));
    nearly[0x1234] ^= 2;
    t.push_back({"B3/S23 with one entry changed", nearly});
    // Rules beyond one Life-like rule that a small circuit computes: on the
    // whole 3 x 5 window (one that stays dense, one that thins out), rule
    // maps, a rule per column.
    t.push_back({"3 x 5 B45/S3456", WideWindow(0x30, 0x78)});
    t.push_back({"3 x 5 B5/S456", WideWindow(0x20, 0x70)});
    t.push_back({"random rule map", RandomMap(31, 50)});
    t.push_back({"random rule map, few births", RandomMap(32, 8)});
    t.push_back({"B3/S23, B36/S23, B2/S", PerColumn(Rule("3", "23"), Rule("36", "23"), Rule("2", ""))});
    // Random entries that read the rows above and at alone: 700 nodes, past
    // the circuits' limit.
    {
      auto upper = RandomEntries(33, 8, 0);
      for (int i = 0; i < RuleTableSize; ++i) upper[size_t(i)] = upper[size_t(i & 0x3FF)];
      t.push_back({"entries 0..7 of the upper two rows", upper});
    }
    // Entries 0..7 and 0..127 (bits 3 to 6 spill into the neighbouring cells
    // and the carry), mostly zero so that the world does not turn to noise,
    // and dense.
    t.push_back({"entries 0..7, sparse", RandomEntries(11, 8, 85)});
    t.push_back({"entries 0..7, dense", RandomEntries(12, 8, 0)});
    t.push_back({"entries 0..127, sparse", RandomEntries(13, 128, 85)});
    t.push_back({"entries 0..127, dense", RandomEntries(14, 128, 0)});
    // Full bytes: entries 128..255 cannot come from the file but the step
    // defines them too.
    t.push_back({"entries 0..255, sparse", RandomEntries(15, 256, 90)});
    // Entry 0 set: B0 rules, and entries whose entry 0 leaves no carry (1)
    // or one that links every run of empty windows into a chain (2, 7, 255).
    for (const TableCase& c : EntryZeroSetTables()) t.push_back(c);
    return t;
  }();
  return tables;
}

// The first difference between two storages of the same kind, or "".
std::string FirstDifference(const GridStorage& want, const GridStorage& got, const char* what) {
  for (size_t i = 0; i < sizeof want.bytes; ++i) {
    if (want.bytes[i] == got.bytes[i]) continue;
    const long offset = long(i) - GridStorage::Lead;
    std::ostringstream out;
    out << what << " offset " << offset;
    if (offset >= 0 && offset < PlaneBytes) out << " (row " << offset / RowBytes << ", byte " << offset % RowBytes << ")";
    out << ": reference 0x" << std::hex << int(want.bytes[i]) << ", kernel 0x" << int(got.bytes[i]);
    return out.str();
  }
  return "";
}

// Runs the kernel and the reference side by side; the first generation after
// which any byte of either storage differs fails the test.
// A kernel of the registry, as the program makes it (threads = 0) or on the
// calling thread alone (threads = 1).
struct KernelCase {
  std::string name;
  int threads = 0;
  std::unique_ptr<Kernel> Make(const uint8_t* table, std::string* error) const {
    return MakeKernel(name, table, error, KernelOptions{threads, nullptr});
  }
  friend void PrintTo(const KernelCase& c, std::ostream* os) {
    *os << c.name << (c.threads == 1 ? " on one thread" : "");
  }
};

void ExpectSameAsReference(const KernelCase& kernelCase, const std::vector<uint8_t>& table, const State& start,
                           int generations, const std::string& what) {
  std::string error;
  auto kernel = kernelCase.Make(table.data(), &error);
  ASSERT_TRUE(kernel) << error;
  uint16_t carry = 0;
  auto reference = MakeKernel("reference", table.data(), &error, KernelOptions{0, &carry});
  ASSERT_TRUE(reference) << error;
  State want = start, got = start;
  for (int g = 1; g <= generations; ++g) {
    reference->Step(want.Grid(), want.Plane());
    kernel->Step(got.Grid(), got.Plane());
    ASSERT_EQ(carry, 0);
    std::string diff = FirstDifference(want.grid, got.grid, "grid");
    if (diff.empty()) diff = FirstDifference(want.plane, got.plane, "plane");
    ASSERT_EQ(diff, "") << what << ", generation " << g;
  }
}

class KernelTest : public ::testing::TestWithParam<KernelCase> {};

TEST_P(KernelTest, LeavesWhatTheReferenceLeavesForEveryTableItAccepts) {
  int ran = 0;
  uint64_t seed = 1000;
  for (const TableCase& table : Tables()) {
    if (!KernelAccepts(GetParam().name, table.table.data())) continue;
    ++ran;
    for (const WorldCase& world : Worlds()) {
      const State start = MakeWorld(world.paint, ++seed);
      ExpectSameAsReference(GetParam(), table.table, start, world.generations, table.name + " on " + world.name);
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_GT(ran, 0) << "no table of the set is accepted by " << GetParam().name;
}

// The circuit kernels as machine code and interpreted (which runs where no
// machine code can be made), on a table of a few values and on one past the
// node limit, made anyway, with more values alive at a time than the
// processor has registers, so that the machine code spills and reloads them.
TEST(Circuit, MachineCodeAndInterpreterLeaveWhatTheReferenceLeaves) {
  auto upper = RandomEntries(33, 8, 0);
  for (int i = 0; i < RuleTableSize; ++i) upper[size_t(i)] = upper[size_t(i & 0x3FF)];
  const auto program = circuit::Compile(upper.data(), 1 << 20);
  ASSERT_TRUE(program);
  EXPECT_GT(program->slots - circuit::FirstValueSlot, 29) << "too few values alive to spill";
  struct Variant {
    const char* name;
    CpuNeed needs;
    const circuit::Evaluator& evaluator;
  };
  const Variant variants[] = {{"circuit-avx512", CpuNeed::Avx512, circuit::Avx512Evaluator},
                              {"circuit-avx2", CpuNeed::Avx2, circuit::Avx2Evaluator},
                              {"circuit-portable", CpuNeed::None, circuit::PortableEvaluator}};
  const TableCase tables[] = {{"entries 0..7 of the upper two rows", upper}, {"3 x 5 B45/S3456", WideWindow(0x30, 0x78)}};
  for (const TableCase& table : tables)
    for (const Variant& v : variants)
      for (bool machineCode : {true, false}) {
        if (!CpuHas(v.needs)) continue;
        const std::string what = std::string(v.name) + (machineCode ? "" : " interpreted") + " on " + table.name;
        std::unique_ptr<Kernel> kernel = MakeCircuitKernel(v.name, table.table.data(), v.evaluator, 1 << 20, machineCode);
        ASSERT_TRUE(kernel) << what;
        uint16_t carry = 0;
        auto reference = MakeKernel("reference", table.table.data(), nullptr, KernelOptions{0, &carry});
        State want = MakeWorld([](uint8_t* r, SplitMix& s) { Soup(r, s, 40); }, 77), got = want;
        for (int g = 1; g <= 12; ++g) {
          reference->Step(want.Grid(), want.Plane());
          kernel->Step(got.Grid(), got.Plane());
          std::string diff = FirstDifference(want.grid, got.grid, "grid");
          if (diff.empty()) diff = FirstDifference(want.plane, got.plane, "plane");
          ASSERT_EQ(diff, "") << what << ", generation " << g;
        }
      }
}

// Conway's rule cell by cell on the world's own adjacency: cell k of the 305,920
// has the neighbours k +- 1, k +- 639, k +- 640, k +- 641 modulo 305,920. An
// oracle that shares no code with the kernels or the reference.
std::vector<uint8_t> ConwayOnTheRing(const std::vector<uint8_t>& cells) {
  const int n = WorldCells;
  std::vector<uint8_t> next(cells.size());
  for (int k = 0; k < n; ++k) {
    int count = 0;
    for (int d : {-641, -640, -639, -1, 1, 639, 640, 641}) count += cells[size_t((k + d + n) % n)];
    next[size_t(k)] = count == 3 || (count == 2 && cells[size_t(k)]);
  }
  return next;
}

std::vector<uint8_t> CellsOf(const uint8_t* grid) {
  std::vector<uint8_t> cells(WorldCells);
  for (int k = 0; k < WorldCells; ++k) cells[size_t(k)] = CellOf(grid, 1 + k / 640, k % 640);
  return cells;
}

// Eight gliders, each a few cells from an edge or a corner and heading across
// it: every seam of the torus, including the one-row shift of the side edges
// and the corners where both meet.
TEST_P(KernelTest, GlidersCrossEveryEdgeAndCorner) {
  const auto table = LifeLike(Rule("3", "23"));
  if (!KernelAccepts(GetParam().name, table.data())) GTEST_SKIP() << GetParam().name << " does not run Conway's table";
  // Phases heading north-west, north-east, south-west, south-east.
  const std::array<const char*, 4> shapes = {"XXX X.. .X.", "XXX ..X .X.", ".X. X.. XXX", ".X. ..X XXX"};
  struct Glider {
    int row, col, shape;
  };
  const std::vector<Glider> gliders = {{1, 0, 0},   {1, 637, 1},   {476, 0, 2},   {476, 637, 3},
                                       {1, 300, 1}, {476, 400, 2}, {200, 0, 0}, {300, 637, 3}};
  const State start = MakeWorld(
      [&](uint8_t* rows, SplitMix&) {
        for (const Glider& g : gliders)
          for (int i = 0; i < 11; ++i)
            if (shapes[size_t(g.shape)][i] == 'X') SetCell(rows, g.row + i / 4, g.col + i % 4);
      },
      99);
  constexpr int Generations = 48;  // twelve cells: every glider is well across
  ExpectSameAsReference(GetParam(), table, start, Generations, "gliders");
  if (HasFatalFailure()) return;

  State s = start;
  auto kernel = GetParam().Make(table.data(), nullptr);
  std::vector<uint8_t> cells = CellsOf(s.Grid());
  for (int g = 0; g < Generations; ++g) {
    kernel->Step(s.Grid(), s.Plane());
    cells = ConwayOnTheRing(cells);
  }
  EXPECT_EQ(CellsOf(s.Grid()), cells);
  EXPECT_EQ(CellsOf(s.Plane()), cells);
}

// A Conway soup after 100 generations as Golly's bgolly computes it on
// B3/S23:T640,478+1, the same world cell for cell (tests/fixtures/
// make_golly_fixture explains how it was made). It catches faults that every
// kernel, the reference included, would share.
std::vector<uint8_t> GollySoupStart() {
  std::vector<uint8_t> rows(PlaneBytes, 0);
  SplitMix rng(20240611);
  for (int r = 1; r <= WorldRows; ++r) {
    if (r > 48 && r < 431) continue;  // two bands of 48 rows: across the top and bottom edges
    for (int b = 0; b < RowBytes; ++b) rows[size_t(r * RowBytes + b)] = static_cast<uint8_t>(rng.Next());
  }
  return rows;
}

// Reads an RLE file as bgolly writes it: without a position, so the pattern's
// bounding box must be the whole 640 x 478 grid (the fixture's maker checks
// that it is).
bool ReadGollyRle(const std::string& path, std::vector<uint8_t>& cells, std::string& error) {
  std::ifstream in(path);
  if (!in) return error = "cannot open " + path, false;
  cells.assign(WorldCells, 0);
  const int x0 = -320, y0 = -239;  // the grid's top left corner; (0, 0) is its centre
  std::string line, body;
  bool sized = false;
  while (std::getline(in, line)) {
    if (line.rfind("x = ", 0) == 0) {
      if (line.rfind("x = 640, y = 478,", 0) != 0) return error = "not the whole grid: " + line, false;
      sized = true;
    } else if (!line.empty() && line[0] != '#') {
      body += line;
    }
  }
  if (!sized) return error = "no size line in " + path, false;
  int x = 0, y = 0, run = 0;
  for (char ch : body) {
    if (ch >= '0' && ch <= '9') {
      run = run * 10 + (ch - '0');
      continue;
    }
    const int count = run ? run : 1;
    run = 0;
    if (ch == 'b') x += count;
    else if (ch == '$') x = 0, y += count;
    else if (ch == 'o') {
      for (int i = 0; i < count; ++i, ++x) {
        const int col = x0 + x + 320, row = y0 + y + 239;
        if (col < 0 || col >= 640 || row < 0 || row >= WorldRows) return error = "cell outside the world", false;
        cells[size_t(row * 640 + col)] = 1;
      }
    } else if (ch == '!') break;
  }
  return true;
}

std::string FixturePath(const char* name) {
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / name).string();
}

class KnownAnswerTest : public ::testing::TestWithParam<std::string> {};

TEST_P(KnownAnswerTest, ConwaySoupMatchesGolly) {
  std::vector<uint8_t> want;
  std::string error;
  ASSERT_TRUE(ReadGollyRle(FixturePath("golly_b3s23_soup_100.rle"), want, error)) << error;
  const auto table = LifeLike(Rule("3", "23"));
  auto kernel = MakeKernel(GetParam(), table.data(), &error);
  ASSERT_TRUE(kernel) << error;
  State s = MakeWorld([](uint8_t* rows, SplitMix&) { std::memcpy(rows, GollySoupStart().data(), PlaneBytes); }, 5);
  for (int g = 0; g < 100; ++g) kernel->Step(s.Grid(), s.Plane());
  EXPECT_EQ(CellsOf(s.Grid()), want);
}

// The table kernel's threads: any number of parts (chunk edges fall on other
// rows for each count, more threads than parts pay nothing), with each build
// of its row code, on a soup and on a live band that grows, so that the number
// of parts changes from one generation to the next.
TEST(TableKernelThreads, EveryThreadCountAndBuildLeavesWhatTheReferenceLeaves) {
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> tables = {
      {"entries 0..127, dense", RandomEntries(21, 128, 0)}, {"entries 0..255, sparse", RandomEntries(22, 256, 90)}};
  const std::vector<WorldCase> worlds = {
      {"soup 50%", [](uint8_t* r, SplitMix& s) { Soup(r, s, 50); }, 12},
      {"band", [](uint8_t* r, SplitMix& s) {
         for (int row = 200; row < 250; ++row)
           for (int c = 0; c < 640; ++c)
             if (s.Next() % 2) SetCell(r, row, c);
       }, 30}};
  uint64_t seed = 77;
  for (const KernelEntry& entry : KernelRegistry()) {
    if (std::string_view(entry.family) != "table" || !CpuHas(entry.needs)) continue;
    for (int threads : {2, 3, 8, 64})
      for (const auto& [tableName, table] : tables)
        for (const WorldCase& world : worlds) {
          const std::string what = std::string(tableName) + " on " + world.name + ", " + std::to_string(threads) +
                                   " threads, " + entry.name;
          auto kernel = MakeKernel(entry.name, table.data(), nullptr, KernelOptions{threads, nullptr});
          auto reference = MakeKernel("reference", table.data(), nullptr);
          const State start = MakeWorld(world.paint, ++seed);
          State want = start, got = start;
          for (int g = 1; g <= world.generations; ++g) {
            reference->Step(want.Grid(), want.Plane());
            kernel->Step(got.Grid(), got.Plane());
            std::string diff = FirstDifference(want.grid, got.grid, "grid");
            if (diff.empty()) diff = FirstDifference(want.plane, got.plane, "plane");
            ASSERT_EQ(diff, "") << what << ", generation " << g;
          }
        }
  }
}

// Long runs as the program runs them: each kernel keeps the world (Take,
// then Advance after Advance) and publishes it now and then; every published
// grid and plane, halo rows, single halo bytes and padding included, must be
// what the reference leaves after as many generations. `publishOdds` = 1
// publishes after every generation, n > 1 at random about every n-th one (and
// at the end), so that long stretches run on what the kernels keep to
// themselves. The kernels run side by side with one reference.
void ExpectPublishedAsReference(const std::vector<KernelCase>& kernelCases, const std::vector<uint8_t>& table,
                                const State& start, int generations, uint64_t publishOdds, const std::string& what) {
  std::string error;
  struct Run {
    std::string name;
    std::unique_ptr<Kernel> kernel;
    State state;
  };
  std::vector<Run> runs;
  for (const KernelCase& c : kernelCases) {
    if (!KernelAccepts(c.name, table.data())) continue;
    runs.push_back({c.name, c.Make(table.data(), &error), start});
    ASSERT_TRUE(runs.back().kernel) << error;
  }
  for (Run& run : runs) run.kernel->Take(run.state.Grid(), run.state.Plane());  // where they now stay
  auto reference = MakeKernel("reference", table.data(), &error);
  ASSERT_TRUE(reference) << error;
  State want = start;
  SplitMix points(uint64_t(generations) * 31 + publishOdds);
  for (int g = 1; g <= generations; ++g) {
    reference->Step(want.Grid(), want.Plane());
    for (Run& run : runs) run.kernel->Advance();
    if (g < generations && points.Next() % publishOdds != 0) continue;
    for (Run& run : runs) {
      run.kernel->Publish();
      std::string diff = FirstDifference(want.grid, run.state.grid, "grid");
      if (diff.empty()) diff = FirstDifference(want.plane, run.state.plane, "plane");
      ASSERT_EQ(diff, "") << run.name << ", " << what << ", published after generation " << g;
      run.kernel->Take(run.state.Grid(), run.state.Plane());
    }
  }
}

// Kept by the table kernel on several threads, a world that stays dense runs
// whole generations ahead of the caller, chunk by chunk, with tracked ones
// handed out between them; a live band that grows passes from tracked
// generations of a few tiles to whole ones. Every thread count (chunk edges
// fall elsewhere for each; 60 threads give chunks of one tile block, the last
// of six rows) must publish what the reference leaves, halo rows and single
// halo bytes included, after runs of any length.
TEST(TableKernelThreads, GenerationsKeptOnEveryThreadCountArePublishedAsTheReferenceLeavesThem) {
  std::vector<KernelCase> cases;
  for (const KernelEntry& entry : KernelRegistry())
    if (std::string_view(entry.family) == "table" && CpuHas(entry.needs))
      for (int threads : {2, 3, 5, 8, 60}) cases.push_back({entry.name, threads});
  const auto table = RandomEntries(31, 8, 0);
  ExpectPublishedAsReference(cases, table, MakeWorld([](uint8_t* r, SplitMix& s) { Soup(r, s, 50); }, 78), 400, 40,
                             "a dense soup");
  ExpectPublishedAsReference(cases, table, MakeWorld([](uint8_t* r, SplitMix& s) {
                               for (int row = 230; row < 240; ++row)
                                 for (int c = 0; c < 640; ++c)
                                   if (s.Next() % 2) SetCell(r, row, c);
                             }, 79),
                             400, 40, "a band that grows");
}

void Put(uint8_t* rows, int row, int col, const char* shape) {
  int r = 0, c = 0;
  for (const char* p = shape; *p; ++p) {
    if (*p == ' ') {
      ++r;
      c = 0;
      continue;
    }
    if (*p == 'X') SetCell(rows, 1 + (row + r - 1 + 2 * WorldRows) % WorldRows, (col + c + 640) % 640);
    ++c;
  }
}

constexpr const char* Block = "XX XX";
constexpr const char* Beehive = ".XX. X..X .XX.";
constexpr const char* Blinker = "XXX";
constexpr const char* BlinkerUp = "X X X";
constexpr const char* GliderSE = ".X. ..X XXX";
constexpr const char* GliderNW = "XXX X.. .X.";
constexpr const char* Pentadecathlon = "XXXXXXXXXX";  // a row of ten becomes the period-15 oscillator

// Ash with something that keeps moving for good: blocks, beehives and
// blinkers everywhere but on the path of a glider, which crosses an empty
// stretch for about 1,200 generations before it meets a block; a
// pentadecathlon (period 15) among them.
void AshWithTraffic(uint8_t* rows, SplitMix&) {
  for (int r = 12; r < 470; r += 23)
    for (int c = 10; c < 630; c += 29) {
      const int d = (c - r + 640) % 640;
      if (d < 40 || d > 600) continue;  // the glider's diagonal
      if (r > 200 && r < 260 && c > 120 && c < 180) continue;
      const char* shapes[] = {Block, Beehive, Blinker, BlinkerUp};
      Put(rows, r, c, shapes[(r / 23 + c / 29) % 4]);
    }
  Put(rows, 230, 140, Pentadecathlon);
  Put(rows, 60, 60, GliderSE);
  Put(rows, 370, 372, Block);
}

// Objects on the borders of the kernels' tiles: blinkers, gliders and
// pentadecathlons across block boundaries (rows 8/9, 16/17, 472/473, and 478/1
// where the world wraps), across strip boundaries (cells 255/256 and 511/512)
// and across the twisted seam (cell 639 of a row next to cell 0 of the next).
void TileBorders(uint8_t* rows, SplitMix&) {
  for (int c : {255, 256, 511, 512, 0, 639}) {
    Put(rows, 7, c, BlinkerUp);  // rows 7 to 9
    Put(rows, 472, c + 20, BlinkerUp);
  }
  for (int c : {254, 510, 638}) Put(rows, 16, c, Blinker);  // 638, 639 and cell 0 of row 17
  Put(rows, 478, 100, BlinkerUp);  // rows 478, 1, 2
  Put(rows, 100, 250, Pentadecathlon);
  Put(rows, 200, 506, Pentadecathlon);
  Put(rows, 300, 634, Pentadecathlon);
  Put(rows, 40, 248, GliderSE);
  Put(rows, 60, 500, GliderSE);
  Put(rows, 300, 260, GliderNW);
  Put(rows, 140, 636, GliderSE);
  Put(rows, 468, 300, GliderSE);
  // Gliders about to step over a strip border in the first generations, when
  // a kernel that has just taken the world still computes every tile.
  for (int c : {253, 509, 637}) Put(rows, 30 + c / 4, c, GliderSE);
  for (int c : {256, 512, 0}) Put(rows, 50 + c / 4, c, GliderNW);
}

// What the tiles rest on: under any table whose entry 0 is 0, a byte of the
// next generation depends on no old byte but those before, at and after it in
// memory order, in its own row and the rows above and below; on the world's
// cycle of 38,240 bytes (row 1 follows row 478) that is offsets -81 to -79,
// -1 to 1 and 79 to 81. One byte changed in the old world may change the new
// one there and nowhere else, whatever the entries' bits 3 to 7 (which reach
// into the neighbouring windows and the carry) hold.
TEST(DependencyRadius, AByteChangesNoNewByteBeyondItsNeighbours) {
  constexpr int Cycle = WorldRows * RowBytes;
  SplitMix rng(2024);
  for (int trial = 0; trial < 60; ++trial) {
    const auto table = RandomEntries(300 + uint64_t(trial), trial % 3 == 0 ? 256 : 128, trial % 2 ? 90 : 0);
    const State start = MakeWorld([](uint8_t* r, SplitMix& s) { Soup(r, s, 30); }, 40 + uint64_t(trial));
    const int q = int(rng.Next() % Cycle);  // a byte of the world's cycle
    State changed = start;
    const auto flip = static_cast<uint8_t>(1u << (rng.Next() % 8));
    changed.Grid()[RowBytes + q] ^= flip;
    changed.Plane()[RowBytes + q] ^= flip;
    State want = start;
    uint16_t carry = 0;
    ReferenceStep(table.data(), want.Grid(), want.Plane(), carry);
    ReferenceStep(table.data(), changed.Grid(), changed.Plane(), carry);
    for (int w = 0; w < Cycle; ++w) {
      if (want.Plane()[RowBytes + w] == changed.Plane()[RowBytes + w]) continue;
      const int d = ((w - q) % Cycle + Cycle + Cycle / 2) % Cycle - Cycle / 2;  // -19,120 to 19,119
      const int across = (d + RowBytes + 1) % RowBytes - 1, down = (d - across) / RowBytes;
      EXPECT_TRUE(across >= -1 && across <= 1 && down >= -1 && down <= 1)
          << "trial " << trial << ": byte " << q << " changed byte " << w << " (offset " << d << ")";
    }
  }
}

// The kernels that keep the world in buffers of their own: for the others a
// long run is the short runs above over again.
std::vector<KernelCase> WorldKeepingKernels() {
  std::vector<KernelCase> cases;
  for (const KernelEntry& entry : KernelRegistry()) {
    if (!CpuHas(entry.needs)) continue;
    const auto kernel = entry.make(LifeLike(Rule("3", "23")).data(), KernelOptions{});
    if (dynamic_cast<const TiledKernel*>(kernel.get())) cases.push_back({entry.name, 0});
  }
  return cases;
}

// Worlds that settle, each its own test so that they run in parallel.
struct SettlingCase {
  const char* name;
  Painter paint;
  const char* rule;
  std::vector<uint8_t> table;
  uint64_t seed;
  friend void PrintTo(const SettlingCase& c, std::ostream* os) { *os << c.name << " under " << c.rule; }
};

std::vector<SettlingCase> SettlingCases() {
  auto nearly = LifeLike(Rule("3", "23"));
  nearly[0x1234] ^= 2;
  return {
      {"soup 50%", [](uint8_t* r, SplitMix& s) { Soup(r, s, 50); }, "B3/S23", LifeLike(Rule("3", "23")), 501},
      {"soup 30%", [](uint8_t* r, SplitMix& s) { Soup(r, s, 30); }, "B36/S23", LifeLike(Rule("36", "23")), 502},
      {"soup 50%", [](uint8_t* r, SplitMix& s) { Soup(r, s, 50); }, "B3/S23 with one entry changed", nearly, 503},
      {"tile borders", TileBorders, "B3/S23", LifeLike(Rule("3", "23")), 504},
      {"ash with traffic", AshWithTraffic, "B3/S23", LifeLike(Rule("3", "23")), 505},
      {"soup 50%", [](uint8_t* r, SplitMix& s) { Soup(r, s, 50); }, "3 x 5 B5/S456", WideWindow(0x20, 0x70), 506},
      {"soup 30%", [](uint8_t* r, SplitMix& s) { Soup(r, s, 30); }, "a rule map with few births", RandomMap(32, 8),
       507},
  };
}

class SettlingTest : public ::testing::TestWithParam<SettlingCase> {};

TEST_P(SettlingTest, EveryGenerationForTwoThousand) {
  const SettlingCase& c = GetParam();
  ExpectPublishedAsReference(WorldKeepingKernels(), c.table, MakeWorld(c.paint, c.seed), 2000, 1,
                             std::string(c.name) + " under " + c.rule);
}

INSTANTIATE_TEST_SUITE_P(LongRun, SettlingTest, ::testing::ValuesIn(SettlingCases()),
                         [](const ::testing::TestParamInfo<SettlingCase>& param) {
                           std::string name = std::string(param.param.name) + " " + param.param.rule;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(LongRun, ThirtyThousandGenerationsPublishedAtRandom) {
  ExpectPublishedAsReference(WorldKeepingKernels(), LifeLike(Rule("3", "23")), MakeWorld(AshWithTraffic, 9), 30000,
                             997, "ash with traffic");
}

class LongRunTest : public ::testing::TestWithParam<KernelCase> {};

// The carries of 64 positions against the step's own order, one position
// after the other, for words of every density.
TEST(Chain, CarriesAreThoseOfThePositionsInTurn) {
  SplitMix rng(31);
  for (int trial = 0; trial < 4000; ++trial) {
    const uint64_t a = rng.Next(), b = rng.Next();
    const uint64_t computed = trial % 4 == 0 ? a & b : trial % 4 == 1 ? a | b : a;
    const uint64_t carried = rng.Next();
    for (bool empty : {false, true})
      for (bool before : {false, true}) {
        uint64_t want = 0;
        bool carry = before;
        for (int k = 0; k < 64; ++k) {
          if ((computed >> k) & 1)
            carry = (carried >> k) & 1;
          else
            carry = carry && empty;
          want |= uint64_t(carry) << k;
        }
        ASSERT_EQ(chain::Carries(computed, carried, empty, before), want)
            << std::hex << "computed " << computed << ", carried " << carried << ", empty " << empty << ", before "
            << before;
      }
  }
}

// Every variant this processor runs but the reference, as the program makes
// it, and those that split generations across threads on one thread too.
std::vector<KernelCase> FastKernels() {
  std::vector<KernelCase> cases;
  for (const KernelEntry& entry : KernelRegistry()) {
    if (!CpuHas(entry.needs) || std::string_view(entry.name) == "reference") continue;
    cases.push_back({entry.name, 0});
    if (entry.threaded) cases.push_back({entry.name, 1});
  }
  return cases;
}

std::string Identifier(std::string name) {
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

std::string CaseName(const ::testing::TestParamInfo<KernelCase>& param) {
  return Identifier(param.param.name) + (param.param.threads == 1 ? "_one_thread" : "");
}
std::string VariantName(const ::testing::TestParamInfo<std::string>& param) { return Identifier(param.param); }

INSTANTIATE_TEST_SUITE_P(Kernel, KernelTest, ::testing::ValuesIn(FastKernels()), CaseName);

// Tables whose entry 0 is set, on every kernel that runs them, from a sparse
// soup (long runs of empty windows) for two thousand generations.
TEST(LongRun, EntryZeroSetTablesForTwoThousandGenerations) {
  uint64_t seed = 600;
  for (const TableCase& c : EntryZeroSetTables()) {
    ExpectPublishedAsReference(FastKernels(), c.table, MakeWorld([](uint8_t* r, SplitMix& s) { Soup(r, s, 2); }, ++seed),
                               2000, 1, c.name);
    if (HasFatalFailure()) return;
  }
}

// Between a publish and the next take the world belongs to whoever loads it:
// a kernel that went on from what it kept would miss the change.
TEST_P(LongRunTest, AWorldChangedBetweenPublishesIsTakenAsItNowIs) {
  const auto table = LifeLike(Rule("3", "23"));
  std::string error;
  auto kernel = GetParam().Make(table.data(), &error);
  auto reference = MakeKernel("reference", table.data(), &error);
  ASSERT_TRUE(kernel && reference) << error;
  const State start = MakeWorld(AshWithTraffic, 17);
  State want = start, got = start;
  SplitMix rng(3);
  for (int round = 0; round < 4; ++round) {
    kernel->Take(got.Grid(), got.Plane());
    for (int g = 0; g < 150; ++g) {
      reference->Step(want.Grid(), want.Plane());
      kernel->Advance();
    }
    kernel->Publish();
    std::string diff = FirstDifference(want.grid, got.grid, "grid");
    if (diff.empty()) diff = FirstDifference(want.plane, got.plane, "plane");
    ASSERT_EQ(diff, "") << "round " << round;
    // A new glider in a quiet place, new junk in the halo rows of both.
    for (State* s : {&want, &got}) {
      Put(s->Grid(), 100 + 90 * round, 400, GliderSE);
      Put(s->Plane(), 100 + 90 * round, 400, GliderSE);
    }
    for (int i = 0; i < RowBytes; ++i) {
      const auto junk = static_cast<uint8_t>(rng.Next());
      want.Plane()[i] = got.Plane()[i] = junk;
      want.Plane()[479 * RowBytes + i] = got.Plane()[479 * RowBytes + i] = static_cast<uint8_t>(~junk);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernel, LongRunTest, ::testing::ValuesIn(WorldKeepingKernels()), CaseName);
INSTANTIATE_TEST_SUITE_P(Kernel, KnownAnswerTest, ::testing::ValuesIn(SupportedKernelVariants()), VariantName);

}  // namespace
}  // namespace tablife
