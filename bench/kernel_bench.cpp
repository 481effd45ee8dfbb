// Each kernel on a 50 % soup, settled ash, a lone glider and an empty world;
// the table kernel on one thread and on every core. Counters: generations and
// cell updates per second.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench_worlds.h"
#include "core/engine.h"
#include "core/kernel.h"
#include "core/rule_class.h"
#include "core/splitmix.h"
#include "core/table_kernel.h"
#include "core/world.h"

namespace tablife::bench {

namespace {

struct State {
  GridStorage grid{};
  GridStorage plane{};
  void Load(const std::vector<uint8_t>& rows) {
    std::memcpy(grid.Row0(), rows.data(), PlaneBytes);
    std::memcpy(plane.Row0(), rows.data(), PlaneBytes);
  }
};

std::vector<uint8_t> MakeSoup() {
  std::vector<uint8_t> rows(PlaneBytes);
  SplitMix rng(42);
  for (uint8_t& b : rows) b = static_cast<uint8_t>(rng.Next());
  return rows;
}

std::vector<uint8_t> MakeAsh() {
  // The soup run until little moves any more.
  Engine engine;
  std::memcpy(engine.Table(), ConwayTable().data(), RuleTableSize);
  engine.ChooseKernel("auto");
  std::memcpy(engine.Grid(), MakeSoup().data(), PlaneBytes);
  std::memcpy(engine.Plane(), engine.Grid(), PlaneBytes);
  for (int g = 0; g < AshGenerations; ++g) engine.Step();
  engine.Publish();
  return std::vector<uint8_t>(engine.Grid(), engine.Grid() + PlaneBytes);
}

std::vector<uint8_t> MakeGlider() {
  std::vector<uint8_t> rows(PlaneBytes, 0);
  const int r = 200, c = 300;  // .X. / ..X / XXX
  auto set = [&](int row, int col) { rows[size_t(row * RowBytes + col / 8)] |= uint8_t(0x80u >> (col % 8)); };
  set(r, c + 1);
  set(r + 1, c + 2);
  set(r + 2, c);
  set(r + 2, c + 1);
  set(r + 2, c + 2);
  return rows;
}

void SetCounters(benchmark::State& state) {
  state.counters["generations/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["cell updates/s"] =
      benchmark::Counter(double(state.iterations()) * WorldCells, benchmark::Counter::kIsRate);
}

void Run(benchmark::State& state, Kernel& kernel, World world) {
  const std::vector<uint8_t>& start = WorldRows(world);
  auto s = std::make_unique<State>();
  s->Load(start);
  int sinceLoad = 0;
  // The kernel keeps the world between generations, as in a run.
  kernel.Take(s->grid.Row0(), s->plane.Row0());
  for (auto _ : state) {
    if (world == World::Soup && ++sinceLoad > SoupRestart) {
      state.PauseTiming();
      kernel.Publish();
      s->Load(start);
      kernel.Take(s->grid.Row0(), s->plane.Row0());
      sinceLoad = 1;
      state.ResumeTiming();
    }
    kernel.Advance();
    benchmark::ClobberMemory();
  }
  kernel.Publish();
  SetCounters(state);
}

void KernelBench(benchmark::State& state, std::string name, World world, KernelOptions options) {
  std::string error;
  std::unique_ptr<Kernel> kernel = MakeKernel(name, ConwayTable().data(), &error, options);
  if (!kernel) {
    state.SkipWithError(error.c_str());
    for (auto _ : state) {
    }
    return;
  }
  Run(state, *kernel, world);
}

void TableThreads(benchmark::State& state) {
  KernelOptions options;
  options.threads = int(state.range(0));
  auto kernel = MakeKernel("table", ConwayTable().data(), nullptr, options);
  Run(state, *kernel, World::Soup);
}

// Every kernel this processor runs, on every world: "Kernel/NAME/WORLD" with
// the kernel as the program makes it, and for kernels that split generations
// across threads also ".../threads:1" on the calling thread alone.
int Register() {
  for (const std::string& name : SupportedKernelVariants()) {
    bool threaded = false;
    for (const KernelEntry& entry : KernelRegistry())
      if (name == entry.name) threaded = entry.threaded;
    for (World w : {World::Soup, World::Ash, World::Glider, World::Empty}) {
      const std::string base = "Kernel/" + name + "/" + WorldName(w);
      benchmark::RegisterBenchmark(base.c_str(), KernelBench, name, w, KernelOptions{})->UseRealTime();
      if (threaded)
        benchmark::RegisterBenchmark((base + "/threads:1").c_str(), KernelBench, name, w, KernelOptions{1, nullptr})
            ->UseRealTime();
    }
  }
  auto* threads = benchmark::RegisterBenchmark("TableThreads/soup", TableThreads)->ArgName("threads")->UseRealTime();
  // 1, 2, 4 and 8 threads whatever the machine has, and the default count.
  for (int t : {1, 2, 4, 8}) threads->Arg(t);
  const int standard = DefaultTableThreads();
  if (standard != 1 && standard != 2 && standard != 4 && standard != 8) threads->Arg(standard);
  return 0;
}

const int registered = Register();

}  // namespace

const std::vector<uint8_t>& WorldRows(World world) {
  static const std::vector<uint8_t> soup = MakeSoup(), ash = MakeAsh(), glider = MakeGlider(),
                                    empty(PlaneBytes, 0);
  switch (world) {
    case World::Soup: return soup;
    case World::Ash: return ash;
    case World::Glider: return glider;
    case World::Empty: break;
  }
  return empty;
}

const char* WorldName(World world) {
  switch (world) {
    case World::Soup: return "soup";
    case World::Ash: return "ash";
    case World::Glider: return "glider";
    case World::Empty: break;
  }
  return "empty";
}

const std::vector<uint8_t>& ConwayTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(RuleTableSize);
    FillLifeLikeTable({1u << 3, (1u << 2) | (1u << 3)}, t.data());
    return t;
  }();
  return table;
}

}  // namespace tablife::bench
