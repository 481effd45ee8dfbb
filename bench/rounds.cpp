#include "rounds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_worlds.h"
#include "core/cpu_features.h"
#include "core/engine.h"
#include "core/kernel.h"
#include "core/rule_class.h"
#include "core/splitmix.h"
#include "core/world.h"
#include "baseline/landed_bitsliced.h"
#include "bench_tables.h"

namespace tablife::bench {

namespace {

using Clock = std::chrono::steady_clock;

// One kernel on one world at a time: load a world, run generations.
class Runner {
 public:
  virtual ~Runner() = default;
  virtual void Load(const std::vector<uint8_t>& rows) = 0;
  virtual void Run(int64_t generations) = 0;
};

// A kernel of the registry in an engine of its own, stepped as the program
// steps its world. A kernel that cannot be had ends the bench: its figures
// would be nobody's.
class EngineRunner final : public Runner {
 public:
  EngineRunner(const std::string& name, const std::vector<uint8_t>& table, int threads) {
    std::memcpy(engine_.Table(), table.data(), RuleTableSize);
    KernelOptions options;
    options.threads = threads;
    std::string error;
    if (!engine_.ChooseKernel(name, &error, options)) {
      std::fprintf(stderr, "kernel %s: %s\n", name.c_str(), error.c_str());
      std::abort();
    }
  }
  void Load(const std::vector<uint8_t>& rows) override {
    engine_.Publish();  // the grid and the plane are the world's again
    std::memcpy(engine_.Grid(), rows.data(), PlaneBytes);
    std::memcpy(engine_.Plane(), rows.data(), PlaneBytes);
  }
  void Run(int64_t generations) override {
    for (int64_t g = 0; g < generations; ++g) engine_.Step();
    // A kernel may still be computing generations on its threads.
    (void)engine_.NewestWorld();
  }
  std::vector<uint8_t> Rows() {
    engine_.Publish();
    return {engine_.Grid(), engine_.Grid() + PlaneBytes};
  }

 private:
  Engine engine_;
};

// The landed bitsliced step, grid and plane in place.
class LandedRunner final : public Runner {
 public:
  explicit LandedRunner(const std::vector<uint8_t>& table) : rule_(*FindLifeLikeRule(table.data())) {}
  void Load(const std::vector<uint8_t>& rows) override {
    std::memcpy(grid_.Row0(), rows.data(), PlaneBytes);
    std::memcpy(plane_.Row0(), rows.data(), PlaneBytes);
    dense_ = 0;
  }
  void Run(int64_t generations) override {
    for (int64_t g = 0; g < generations; ++g) LandedStepAvx2(rule_, grid_.Row0(), plane_.Row0(), dense_);
  }

 private:
  LifeLikeRule rule_;
  GridStorage grid_{}, plane_{};
  int dense_ = 0;
};

// B3/S23-a (Conway's rule but for survival on three neighbours in the "a"
// arrangement), as the kit's rule command makes its table.
std::vector<uint8_t> HenselTable() { return RuleStringTable("B3/S23-a"); }

// `start` after `generations` generations of `table`.
std::vector<uint8_t> After(const std::vector<uint8_t>& table, const std::vector<uint8_t>& start, int generations) {
  EngineRunner runner("auto", table, 0);
  runner.Load(start);
  runner.Run(generations);
  return runner.Rows();
}

// Entries 0 to 7 at random, entry 0 = 1: a table whose empty windows are
// computed after a carry, as the kit's random tables mostly are.
std::vector<uint8_t> EntryZeroSetTable() {
  std::vector<uint8_t> t(RuleTableSize);
  SplitMix rng(17);
  for (uint8_t& e : t) e = static_cast<uint8_t>(rng.Next() & 7u);
  t[0] = 1;
  return t;
}

std::vector<uint8_t> Soup(uint64_t seed) {
  std::vector<uint8_t> rows(PlaneBytes, 0);
  SplitMix rng(seed);
  for (int offset = RowBytes; offset < (LastWorldRow + 1) * RowBytes; ++offset)
    rows[size_t(offset)] = static_cast<uint8_t>(rng.Next());
  return rows;
}

struct Worlds {
  std::vector<uint8_t> conway, hensel, entrySet;  // the tables
  std::vector<uint8_t> soup, ash, glider, empty, henselSoup, henselSettled, entrySetSoup;
};

// A soup is measured in runs of SoupRestart generations from the soup itself,
// so that it stays a soup; the load is not timed.
constexpr double SliceSeconds = 0.03;
constexpr int64_t FreshGenerations = 100000;
constexpr int HenselSettle = 30000;

double SoupRate(Runner& runner, const std::vector<uint8_t>& soup) {
  double seconds = 0;
  int64_t generations = 0;
  while (seconds < SliceSeconds) {
    runner.Load(soup);
    const auto start = Clock::now();
    runner.Run(SoupRestart);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    generations += SoupRestart;
  }
  return double(generations) / seconds;
}

// A world that stays what it is: loaded, two generations to settle in, then
// batches of generations until the slice is full.
double SteadyRate(Runner& runner, const std::vector<uint8_t>& world) {
  runner.Load(world);
  runner.Run(2);
  int64_t batch = 1, generations = 0;
  double seconds = 0;
  const auto start = Clock::now();
  while (seconds < SliceSeconds) {
    runner.Run(batch);
    generations += batch;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds < SliceSeconds / 20) batch *= 2;
  }
  return double(generations) / seconds;
}

// 100,000 generations from a fresh soup, as generations per second.
double FreshRate(Runner& runner, const std::vector<uint8_t>& soup) {
  runner.Load(soup);
  const auto start = Clock::now();
  runner.Run(FreshGenerations);
  return double(FreshGenerations) / std::chrono::duration<double>(Clock::now() - start).count();
}

struct Contender {
  std::string label;
  std::string kernel;  // a registry variant, or "" for the landed step
  int threads;
  bool conway, hensel, fresh, entrySet;  // which worlds it runs
};

std::vector<Contender> Contenders(const Worlds& w) {
  std::vector<Contender> list;
  for (const std::string& name : SupportedKernelVariants()) {
    bool threaded = false;
    for (const KernelEntry& entry : KernelRegistry())
      if (name == entry.name) threaded = entry.threaded;
    const bool conway = KernelAccepts(name, w.conway.data()), hensel = KernelAccepts(name, w.hensel.data());
    const bool fresh = name.rfind("bitsliced", 0) == 0;  // the others take minutes for 100,000 generations
    const bool entrySet = KernelAccepts(name, w.entrySet.data());
    list.push_back({name, name, 0, conway, hensel, fresh, entrySet});
    if (threaded) list.push_back({name + " (1 thread)", name, 1, conway, hensel, fresh, entrySet});
  }
  if (CpuHas(CpuNeed::Avx2)) list.push_back({"landed bitsliced-avx2", "", 0, true, false, true, false});
  return list;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Figures of one round by contender and name; rates are generations per
// second, ratios plain numbers.
using Figures = std::map<std::string, std::map<std::string, double>>;

const char* const Columns[] = {"soup/s",       "ash x",           "glider x",    "empty x",    "fresh x", "vs landed",
                               "vs avx2",      "S23-a soup/s",    "S23-a settled x", "e0=1 soup/s", "e0=1 vs ref"};

void PrintTable(const std::vector<Contender>& contenders, const Figures& figures) {
  std::printf("  %-30s", "kernel");
  for (const char* column : Columns) std::printf(" %15s", column);
  std::printf("\n");
  for (const Contender& c : contenders) {
    auto it = figures.find(c.label);
    if (it == figures.end()) continue;
    std::printf("  %-30s", c.label.c_str());
    for (const char* column : Columns) {
      auto f = it->second.find(column);
      if (f == it->second.end())
        std::printf(" %15s", "-");
      else if (std::string(column).find("/s") != std::string::npos)
        std::printf(" %15.0f", f->second);
      else
        std::printf(" %15.2f", f->second);
    }
    std::printf("\n");
  }
}

}  // namespace

int RunRounds(int rounds) {
  Worlds w;
  w.conway = ConwayTable();
  w.hensel = HenselTable();
  std::printf("Making the worlds: ash after %d generations, B3/S23-a settled after %d...\n", AshGenerations,
              HenselSettle);
  std::fflush(stdout);
  w.soup = WorldRows(World::Soup);
  w.glider = WorldRows(World::Glider);
  w.empty = WorldRows(World::Empty);
  w.ash = WorldRows(World::Ash);
  w.henselSoup = Soup(42);
  w.henselSettled = After(w.hensel, w.henselSoup, HenselSettle);
  w.entrySet = EntryZeroSetTable();
  w.entrySetSoup = Soup(43);

  const std::vector<Contender> contenders = Contenders(w);
  std::unique_ptr<Runner> landed, avx2;
  if (CpuHas(CpuNeed::Avx2)) {
    landed = std::make_unique<LandedRunner>(w.conway);
    avx2 = std::make_unique<EngineRunner>("bitsliced-avx2", w.conway, 0);
  }
  EngineRunner entrySetReference("reference", w.entrySet, 0);
  std::map<std::string, std::map<std::string, std::vector<double>>> all;
  for (int round = 1; round <= rounds; ++round) {
    Figures figures;
    for (const Contender& c : contenders) {
      std::unique_ptr<Runner> conway, hensel, entrySet;
      if (c.entrySet) entrySet = std::make_unique<EngineRunner>(c.kernel, w.entrySet, c.threads);
      if (c.kernel.empty()) {
        conway = std::make_unique<LandedRunner>(w.conway);
      } else {
        if (c.conway) conway = std::make_unique<EngineRunner>(c.kernel, w.conway, c.threads);
        if (c.hensel) hensel = std::make_unique<EngineRunner>(c.kernel, w.hensel, c.threads);
      }
      auto& f = figures[c.label];
      if (conway) {
        // The landed step and bitsliced-avx2 on the soup right before, for
        // the ratios between kernels.
        const double landedSoup = landed ? SoupRate(*landed, w.soup) : 0;
        const double avx2Soup = avx2 ? SoupRate(*avx2, w.soup) : 0;
        const double soup = SoupRate(*conway, w.soup);
        f["soup/s"] = soup;
        if (landedSoup > 0) f["vs landed"] = soup / landedSoup;
        if (avx2Soup > 0) f["vs avx2"] = soup / avx2Soup;
        f["ash x"] = SteadyRate(*conway, w.ash) / soup;
        f["glider x"] = SteadyRate(*conway, w.glider) / soup;
        f["empty x"] = SteadyRate(*conway, w.empty) / soup;
        if (c.fresh) f["fresh x"] = FreshRate(*conway, w.soup) / soup;
      }
      if (hensel) {
        const double soup = SoupRate(*hensel, w.henselSoup);
        f["S23-a soup/s"] = soup;
        f["S23-a settled x"] = SteadyRate(*hensel, w.henselSettled) / soup;
      }
      if (entrySet) {
        // The literal step on the same soup right before.
        const double reference = SoupRate(entrySetReference, w.entrySetSoup);
        const double soup = SoupRate(*entrySet, w.entrySetSoup);
        f["e0=1 soup/s"] = soup;
        f["e0=1 vs ref"] = soup / reference;
      }
    }
    std::printf("\nRound %d of %d (x: against the same kernel's rate on its soup in this round; fresh: %lld "
                "generations from the soup; vs landed, vs avx2: soup rate against the landed bitsliced-avx2 step and against the kernel "
                "bitsliced-avx2, each measured just before; e0=1: a random table with entry 0 = 1 on a soup, against the "
                "reference measured just before)\n",
                round, rounds, static_cast<long long>(FreshGenerations));
    PrintTable(contenders, figures);
    std::fflush(stdout);
    for (auto& [label, f] : figures)
      for (auto& [column, value] : f) all[label][column].push_back(value);
  }
  Figures medians;
  for (auto& [label, columns] : all)
    for (auto& [column, values] : columns) medians[label][column] = Median(values);
  std::printf("\nMedians of %d rounds\n", rounds);
  PrintTable(contenders, medians);
  return 0;
}

}  // namespace tablife::bench
