// The cycle search's generations against plain ones, in the same run: each
// iteration searches a world for its cycle, then computes as many
// generations of the same world plainly, in the same mix (one run from
// generation 0 as long as the period's search, two sharing what the
// transient's search computed from where it started).
// Counters: both rates, the ratio of the totals and the median of the
// rounds' ratios, which are to stay above 0.9.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_worlds.h"
#include "core/engine.h"
#include "core/world.h"
#include "sim/cycle.h"
#include "sim/headless_run.h"

namespace tablife::bench {

namespace {

std::unique_ptr<Engine> Loaded(World world) {
  auto engine = std::make_unique<Engine>();
  std::memcpy(engine->Table(), ConwayTable().data(), RuleTableSize);
  engine->ChooseKernel("auto");
  std::memcpy(engine->Grid(), WorldRows(world).data(), PlaneBytes);
  std::memcpy(engine->Plane(), WorldRows(world).data(), PlaneBytes);
  return engine;
}

// Seconds for `generations` generations after the first `skip`.
double Plain(World world, int64_t skip, int64_t generations) {
  auto engine = Loaded(world);
  for (int64_t g = 0; g < skip; ++g) engine->Step();
  const auto start = std::chrono::steady_clock::now();
  for (int64_t g = 0; g < generations; ++g) engine->Step();
  engine->Publish();
  benchmark::DoNotOptimize(engine->Plane()[RowBytes]);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

tablife::CycleResult Search(World world, double* seconds) {
  auto engine = Loaded(world);
  tablife::Stepper stepper;
  const auto start = std::chrono::steady_clock::now();
  const tablife::CycleResult cycle = tablife::FindCycle(*engine, INT64_MAX, stepper);
  *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return cycle;
}

double PlainLike(World world, const tablife::CycleResult& cycle) {
  const int64_t rest = cycle.computed - cycle.periodGenerations;
  return Plain(world, 0, cycle.periodGenerations) + Plain(world, cycle.transientFrom, rest / 2) +
         Plain(world, cycle.transientFrom, rest - rest / 2);
}

void CycleSearch(benchmark::State& state, World world) {
  double searchSeconds = 0, plainSeconds = 0;
  int64_t generations = 0;
  double probe = 0;
  const tablife::CycleResult cycle = Search(world, &probe);
  if (!cycle.found) {
    state.SkipWithError("no cycle found");
    for (auto _ : state) {
    }
    return;
  }
  bool searchFirst = true;
  std::vector<double> ratios;  // plain seconds over search seconds, round by round
  for (auto _ : state) {
    // Turn about, so that a clock that drifts within the run favours neither.
    double search = 0, plain = 0;
    if (searchFirst) {
      Search(world, &search);
      plain = PlainLike(world, cycle);
    } else {
      plain = PlainLike(world, cycle);
      Search(world, &search);
    }
    searchFirst = !searchFirst;
    searchSeconds += search;
    plainSeconds += plain;
    ratios.push_back(plain / search);
    generations += cycle.computed;
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["transient"] = double(cycle.transient);
  state.counters["period"] = double(cycle.period);
  state.counters["search gen/s"] = double(generations) / searchSeconds;
  state.counters["plain gen/s"] = double(generations) / plainSeconds;
  state.counters["search/plain"] = plainSeconds / searchSeconds;
  state.counters["median round"] = ratios[ratios.size() / 2];
}

BENCHMARK_CAPTURE(CycleSearch, soup, World::Soup)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(CycleSearch, glider, World::Glider)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10);

}  // namespace

}  // namespace tablife::bench
