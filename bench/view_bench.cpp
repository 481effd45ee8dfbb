// What the viewer costs the generations: the bare engine stepping back to
// back, against the viewer's generation loop on a thread of its own while this
// thread asks for and takes a frame 60 times a second and adds it to the
// cells' history (colour by age), as the window does.
// Each round runs both for the same time from the same world, one after the
// other, so that the ratios come from one run: that of the totals and the
// median of the rounds'.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_worlds.h"
#include "core/engine.h"
#include "core/world.h"
#include "picture/cell_history.h"
#include "view/viewer.h"

namespace tablife {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto Phase = std::chrono::milliseconds(400);

tablife::StartWorld StartOf(bench::World world) {
  tablife::StartWorld start;
  start.table = bench::ConwayTable();
  start.grid = bench::WorldRows(world);
  start.plane = bench::WorldRows(world);
  start.kernel = "auto";
  return start;
}

// Generations a second of the bare step for one phase.
double BareRate(const tablife::StartWorld& start, std::string* kernel) {
  Engine engine;
  std::memcpy(engine.Table(), start.table.data(), RuleTableSize);
  engine.ChooseKernel(start.kernel);
  std::memcpy(engine.Grid(), start.grid.data(), PlaneBytes);
  std::memcpy(engine.Plane(), start.plane.data(), PlaneBytes);
  *kernel = engine.ActiveKernel().Name();
  const auto begin = Clock::now();
  const auto end = begin + Phase;
  Clock::time_point now;
  do {
    for (int i = 0; i < 256; ++i) engine.Step();
  } while ((now = Clock::now()) < end);
  return double(engine.Generation()) / std::chrono::duration<double>(now - begin).count();
}

// The same for the viewer's loop, frames handed over at 60 a second.
double ViewerRate(const tablife::StartWorld& start) {
  tablife::GenerationLoop loop(start);
  tablife::Frame frame;
  picture::CellHistory ages;
  const auto begin = Clock::now();
  std::thread worker([&loop] { loop.Run(); });
  const auto end = begin + Phase;
  for (auto next = begin; next < end; next += std::chrono::microseconds(16667)) {
    std::this_thread::sleep_until(next);
    if (loop.TakeFrame(&frame)) ages.Add(frame.plane.data(), frame.generation);
    loop.RequestFrame();
  }
  loop.Quit();
  const auto stop = Clock::now();
  worker.join();
  benchmark::DoNotOptimize(frame.plane.data());
  benchmark::DoNotOptimize(ages.Seen());
  return double(loop.World().Generation()) / std::chrono::duration<double>(stop - begin).count();
}

void BM_ViewerGenerations(benchmark::State& state) {
  const auto world = static_cast<bench::World>(state.range(0));
  const tablife::StartWorld start = StartOf(world);
  double bare = 0, viewer = 0;
  std::vector<double> ratios;
  std::string kernel;
  for (auto _ : state) {
    // Which goes first alternates, so that a clock drifting within the run
    // favours neither.
    double b, v;
    if (ratios.size() % 2 == 0) {
      b = BareRate(start, &kernel);
      v = ViewerRate(start);
    } else {
      v = ViewerRate(start);
      b = BareRate(start, &kernel);
    }
    bare += b;
    viewer += v;
    ratios.push_back(v / b);
  }
  std::sort(ratios.begin(), ratios.end());
  const double rounds = double(state.iterations());
  state.SetLabel(std::string(bench::WorldName(world)) + " " + kernel);
  state.counters["bare gen/s"] = bare / rounds;
  state.counters["viewer gen/s"] = viewer / rounds;
  state.counters["viewer/bare"] = viewer / bare;
  state.counters["median round"] = ratios[ratios.size() / 2];
}

BENCHMARK(BM_ViewerGenerations)
    ->Arg(int(bench::World::Soup))
    ->Arg(int(bench::World::Ash))
    ->Arg(int(bench::World::Glider))
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tablife
