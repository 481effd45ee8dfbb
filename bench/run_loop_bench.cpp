// The run loop's own cost: generations back to back with nothing between
// them, against the same with the key poll of the real platform while its
// window thread asks for frames 60 times a second. The two rates, measured in
// one run, give the share of the loop's bookkeeping.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "app/linux_platform.h"
#include "bench_worlds.h"
#include "core/engine.h"
#include "core/world.h"
#include "core/display_plane.h"

namespace tablife {
namespace {

// One of the benchmarks' worlds under Conway's rule, as the program holds it.
void Load(bench::World world) {
  static uint8_t table[RuleTableSize];
  std::memcpy(table, bench::ConwayTable().data(), RuleTableSize);
  RuleTable = table;
  Engine::Program().ChooseKernel("auto");
  std::memcpy(CellGrid, bench::WorldRows(world).data(), PlaneBytes);
  std::memcpy(DisplayPlane, CellGrid, PlaneBytes);
  pendingCarry = 0;
  generationCount = 0;
}

void BM_BareGenerations(benchmark::State& state, bench::World world) {
  Load(world);
  Engine& program = Engine::Program();
  for (auto _ : state) program.Step();
  program.Publish();
  state.SetLabel(program.ActiveKernel().Name());
  state.counters["generations/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RunLoopWithWindow(benchmark::State& state, bench::World world) {
  static Platform& platform = [] () -> Platform& {
    // A window that needs no display server; its thread still pumps events
    // and asks for a frame every 16.7 ms.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Platform& p = LinuxPlatform();
    p.OpenDisplay();
    p.SelectDisplayMode(DisplayMode640x480);
    p.ClearDisplay();
    return p;
  }();
  Load(world);
  Engine& program = Engine::Program();
  bool key = false;
  for (auto _ : state) {
    program.Step();
    key |= platform.KeyWaiting();
  }
  benchmark::DoNotOptimize(key);
  program.Publish();
  state.SetLabel(program.ActiveKernel().Name());
  state.counters["generations/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// On settled ash, where a generation costs next to nothing and the loop's
// own share shows most (a soup left running turns into ash within the
// benchmark's time anyway); the pair twice.
BENCHMARK_CAPTURE(BM_BareGenerations, ash, bench::World::Ash)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunLoopWithWindow, ash, bench::World::Ash)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_BareGenerations, ash, bench::World::Ash)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunLoopWithWindow, ash, bench::World::Ash)->MinTime(2.0)->UseRealTime();

}  // namespace
}  // namespace tablife
