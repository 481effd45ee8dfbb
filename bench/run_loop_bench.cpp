// The run loop's own cost: generations back to back with nothing between
// them, against the same with the key poll of the real platform while its
// window thread asks for frames 60 times a second. Both run in every round,
// so the ratio of the totals and the median of the rounds' come from one run
// and give the share of the loop's bookkeeping.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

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

Platform& WindowPlatform() {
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
  return platform;
}

using Clock = std::chrono::steady_clock;
constexpr auto Phase = std::chrono::milliseconds(100);  // short, so that both of a round see one speed

// Generations a second for one phase from the world, bare or with the poll
// after every generation as the run loop does it.
template <bool Poll>
double Rate(bench::World world, Platform* platform) {
  Load(world);
  Engine& program = Engine::Program();
  bool key = false;
  const auto begin = Clock::now();
  const auto end = begin + Phase;
  Clock::time_point now;
  do {
    for (int i = 0; i < 256; ++i) {
      program.Step();
      if constexpr (Poll) key |= platform->KeyWaiting();
    }
  } while ((now = Clock::now()) < end);
  benchmark::DoNotOptimize(key);
  const double rate = double(program.Generation()) / std::chrono::duration<double>(now - begin).count();
  program.Publish();
  return rate;
}

// Rounds of the two phases, which goes first alternating, so that the ratio
// of each round comes from one stretch of the machine's speed.
void BM_RunLoopWithWindow(benchmark::State& state, bench::World world) {
  Platform& platform = WindowPlatform();
  double bare = 0, loop = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    double b, l;
    if (ratios.size() % 2 == 0) {
      b = Rate<false>(world, nullptr);
      l = Rate<true>(world, &platform);
    } else {
      l = Rate<true>(world, &platform);
      b = Rate<false>(world, nullptr);
    }
    bare += b;
    loop += l;
    ratios.push_back(l / b);
  }
  std::sort(ratios.begin(), ratios.end());
  state.SetLabel(Engine::Program().ActiveKernel().Name());
  state.counters["bare gen/s"] = bare / double(state.iterations());
  state.counters["loop gen/s"] = loop / double(state.iterations());
  state.counters["loop/bare"] = loop / bare;
  state.counters["median round"] = ratios[ratios.size() / 2];
}

// On settled ash, where a generation costs next to nothing and the loop's
// own share shows most (a soup left running turns into ash within the
// benchmark's time anyway).
BENCHMARK_CAPTURE(BM_RunLoopWithWindow, ash, bench::World::Ash)
    ->Iterations(25)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tablife
