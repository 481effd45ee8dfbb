// The census's soups per second on one core for 16 x 16 soups under B3/S23,
// against the same soups merely run for as many generations as the census
// ran each (what 'run -n' would cost, the floor for any census that steps
// this engine). Each iteration does a batch both ways, one after the other,
// so that the machine's drift cancels out of the ratio; the counters give
// both rates, the census's share of the plain rate over all the batches and
// the median of the batches' shares.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "census/census.h"
#include "core/engine.h"
#include "patterns/random_soup.h"
#include "bench_tables.h"
#include "sim/headless_run.h"

namespace tablife::bench {
namespace {

void BM_CensusSoups(benchmark::State& state) {
  const std::vector<uint8_t> table = RuleStringTable("B3/S23");
  const CensusRule rule(table.data());
  SoupKind kind;
  std::string error;
  ParseSoupKind("16x16:0.5", &kind, &error);
  SoupRunner runner(table.data(), rule, kind, 100000);
  Engine plain;
  std::memcpy(plain.Table(), table.data(), RuleTableSize);
  plain.ChooseKernel("auto");
  constexpr int Batch = 200;
  uint64_t next = 0;
  double censusSeconds = 0, plainSeconds = 0;
  std::vector<double> shares;
  int64_t soups = 0;
  for (auto _ : state) {
    std::vector<Plane> planes;
    for (int i = 0; i < Batch; ++i) planes.push_back(MakeSoup(kind, SoupName("bench", next + uint64_t(i))));
    next += Batch;
    std::vector<int64_t> generations;
    const auto a = std::chrono::steady_clock::now();
    for (const Plane& plane : planes) generations.push_back(runner.RunPlane(plane).generations);
    const auto b = std::chrono::steady_clock::now();
    for (size_t i = 0; i < planes.size(); ++i) {
      plain.Publish();
      std::memcpy(plain.Grid(), planes[i].data(), PlaneBytes);
      std::memcpy(plain.Plane(), planes[i].data(), PlaneBytes);
      RefreshHalo(plain.Grid());
      for (int64_t g = 0; g < generations[i]; ++g) plain.Step();
      plain.Publish();
      benchmark::DoNotOptimize(plain.Plane()[RowBytes]);
    }
    const auto c = std::chrono::steady_clock::now();
    const double census = std::chrono::duration<double>(b - a).count();
    const double plainRun = std::chrono::duration<double>(c - b).count();
    censusSeconds += census;
    plainSeconds += plainRun;
    shares.push_back(plainRun / census);
    soups += Batch;
  }
  std::sort(shares.begin(), shares.end());
  state.counters["census_soups_per_s"] = double(soups) / censusSeconds;
  state.counters["plain_soups_per_s"] = double(soups) / plainSeconds;
  state.counters["census_share_of_plain"] = plainSeconds / censusSeconds;
  state.counters["median_share"] = shares.empty() ? 0 : shares[shares.size() / 2];
}
BENCHMARK(BM_CensusSoups)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace tablife::bench
