// Each kernel on a 50 % soup, settled ash, a lone glider and an empty world;
// the table kernel on one thread and on every core; and round by round on 1,
// 2, 4 and 8 threads the table kernel on soups of tables that are not
// Life-like and the chain kernel on a soup of a table with entry 0 = 1.
// Counters: generations and cell updates per second, and for the rounds the
// median ratios.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_worlds.h"
#include "core/engine.h"
#include "core/kernel.h"
#include "core/rule_class.h"
#include "core/splitmix.h"
#include "core/table_kernel.h"
#include "core/world.h"
#include "bench_tables.h"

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
      // Timed: a kernel may still be computing generations on its threads.
      kernel.Publish();
      state.PauseTiming();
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

// A rule of the whole 3 x 5 window: each of the three middle cells is born
// among 4 to 6 live cells of the other 14 and survives among 4 to 7; a soup
// stays a soup of about 40 %.
std::vector<uint8_t> WindowRuleTable() {
  std::vector<uint8_t> t(RuleTableSize);
  for (int k = 0; k < RuleTableSize; ++k)
    for (int column = 1; column <= 3; ++column) {
      const int self = 5 + (4 - column);  // middle row, leftmost column highest
      const bool alive = (k >> self) & 1;
      const int others = __builtin_popcount(unsigned(k)) - alive;
      const bool next = alive ? others >= 4 && others <= 7 : others >= 4 && others <= 6;
      if (next) t[size_t(k)] = static_cast<uint8_t>(t[size_t(k)] | 1u << (3 - column));
    }
  return t;
}

// A table kernel and its world, for the thread rounds.
struct Contender {
  std::unique_ptr<Kernel> kernel;
  std::unique_ptr<State> state = std::make_unique<State>();

  // Runs of SoupRestart generations from `soup` (the load not timed, the
  // generations a kernel computes ahead on its threads timed) for about
  // `slice` seconds; returns generations per second.
  double SoupRate(const std::vector<uint8_t>& soup, double slice) {
    using Clock = std::chrono::steady_clock;
    double seconds = 0;
    int64_t generations = 0;
    while (seconds < slice) {
      state->Load(soup);
      kernel->Take(state->grid.Row0(), state->plane.Row0());
      const auto start = Clock::now();
      for (int g = 0; g < SoupRestart; ++g) kernel->Advance();
      kernel->Publish();
      seconds += std::chrono::duration<double>(Clock::now() - start).count();
      generations += SoupRestart;
    }
    return double(generations) / seconds;
  }

  // `generations` from `soup` (the load not timed), published once at the
  // end as the program publishes once a frame; returns generations per
  // second.
  double RunRate(const std::vector<uint8_t>& soup, int generations) {
    using Clock = std::chrono::steady_clock;
    state->Load(soup);
    kernel->Take(state->grid.Row0(), state->plane.Row0());
    const auto start = Clock::now();
    for (int g = 0; g < generations; ++g) kernel->Advance();
    kernel->Publish();
    return generations / std::chrono::duration<double>(Clock::now() - start).count();
  }
};

// Kernel `name` on 1, 2, 4 and 8 threads on `table`'s soup, in slices of
// runs of SoupRestart generations (`run` = 0) or `run` generations from the
// soup published once: each
// iteration is a round in which every count runs its slice in turn, so that
// the machine's drift over seconds cancels out of each round's ratios. Each
// round also runs 8 kernels of one thread side by side, one per thread: what
// 8 cores of the machine as it is now give when nothing is shared, the
// ceiling for 8 threads. Counters: the medians over the rounds of one
// thread's rate, of each count's rate against one thread's in the same
// round, of the side-by-side total against one thread's, and of 8 threads
// against the side-by-side total. Each slice starts after a pause longer
// than the half millisecond a pool's workers spin after their last job: a
// kernel that starts while another's workers still spin runs at half speed
// for the rest of its slice here (the scheduler stacks its woken threads),
// which says nothing of either.
void ThreadRounds(benchmark::State& state, std::string name, std::vector<uint8_t> table, int run) {
  constexpr double SliceSeconds = 0.02;
  constexpr auto QuietGap = std::chrono::milliseconds(2);
  const int counts[] = {1, 2, 4, 8};
  constexpr int SideBySide = 8;
  const std::vector<uint8_t>& soup = WorldRows(World::Soup);
  std::vector<Contender> contenders, apart;
  for (int i = 0; i < int(std::size(counts)) + SideBySide; ++i) {
    std::string error;
    Contender c;
    const int threads = i < int(std::size(counts)) ? counts[i] : 1;
    c.kernel = MakeKernel(name, table.data(), &error, KernelOptions{threads, nullptr});
    if (!c.kernel) {
      state.SkipWithError(error.c_str());
      for (auto _ : state) {
      }
      return;
    }
    (i < int(std::size(counts)) ? contenders : apart).push_back(std::move(c));
  }
  std::map<int, std::vector<double>> ratios;
  std::vector<double> single, sideBySide, ofApart;
  for (auto _ : state) {
    double rates[std::size(counts)] = {};
    for (size_t i = 0; i < contenders.size(); ++i) {
      std::this_thread::sleep_for(QuietGap);
      rates[i] = run ? contenders[i].RunRate(soup, run) : contenders[i].SoupRate(soup, SliceSeconds);
    }
    double apartRates[SideBySide] = {};
    std::this_thread::sleep_for(QuietGap);
    {
      std::vector<std::thread> threads;
      for (int i = 0; i < SideBySide; ++i)
        threads.emplace_back([&, i] {
          apartRates[i] = run ? apart[size_t(i)].RunRate(soup, run) : apart[size_t(i)].SoupRate(soup, SliceSeconds);
        });
      for (std::thread& t : threads) t.join();
    }
    single.push_back(rates[0]);
    for (size_t i = 1; i < contenders.size(); ++i) ratios[counts[i]].push_back(rates[i] / rates[0]);
    double total = 0;
    for (double r : apartRates) total += r;
    sideBySide.push_back(total / rates[0]);
    ofApart.push_back(rates[std::size(counts) - 1] / total);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  };
  state.counters["1 thread gen/s"] = median(single);
  for (const auto& [threads, r] : ratios) state.counters[std::to_string(threads) + " threads x"] = median(r);
  state.counters["8 apart x"] = median(sideBySide);
  state.counters["8 threads of apart"] = median(ofApart);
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
  // Rounds of 1, 2, 4 and 8 threads on tables that are not Life-like: two
  // whose soups stay dense (a Hensel rule and a rule of the whole window) and
  // B3/S23-a, whose soup thins out to a tenth within 20 generations. The
  // dense ones also as the program runs them, published once a frame:
  // "soup-2000" is 2,000 generations from the soup, published at the end.
  constexpr int Rounds = 21, FrameRun = 2000;
  const std::pair<const char*, std::vector<uint8_t>> tables[] = {
      {"B2e3-S23", RuleStringTable("B2e3/S23")},
      {"window-B456-S4567", WindowRuleTable()},
      {"B3-S23-a", RuleStringTable("B3/S23-a")}};
  for (const auto& [name, table] : tables) {
    const std::string base = "ThreadRounds/table/" + std::string(name) + "/soup";
    benchmark::RegisterBenchmark(base.c_str(), ThreadRounds, std::string("table"), table, 0)
        ->Iterations(Rounds)
        ->Unit(benchmark::kMillisecond);
    if (std::string_view(name) != "B3-S23-a")
      benchmark::RegisterBenchmark((base + "-" + std::to_string(FrameRun)).c_str(), ThreadRounds,
                                   std::string("table"), table, FrameRun)
          ->Iterations(Rounds)
          ->Unit(benchmark::kMillisecond);
  }
  // The chain kernel on a random table with entry 0 = 1, as most of the
  // kit's random tables are.
  std::vector<uint8_t> entrySet(RuleTableSize);
  SplitMix rng(17);
  for (uint8_t& e : entrySet) e = static_cast<uint8_t>(rng.Next() & 7u);
  entrySet[0] = 1;
  benchmark::RegisterBenchmark("ThreadRounds/chain/random-entry0-1/soup", ThreadRounds, std::string("chain"), entrySet, 0)
      ->Iterations(Rounds)
      ->Unit(benchmark::kMillisecond);
  return 0;
}

const int registered = Register();

}  // namespace

}  // namespace tablife::bench
