// What the progress bar costs a run: the kit's generation loop with the bar
// drawn on a terminal (a pseudo-terminal that a thread here reads) against
// the same loop without one, as when standard error is a file. Rounds turn
// about and each gives its own ratio; the counters are the rates of the
// totals and the median of the rounds' ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_worlds.h"
#include "core/engine.h"
#include "core/world.h"
#include "sim/headless_run.h"
#include "sim/progress.h"

namespace tablife {
namespace {

// A pseudo-terminal whose far side a thread reads and throws away, so that
// the bar never waits for a full buffer.
class Terminal {
 public:
  Terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    reader_ = std::thread([fd = master_] {
      char buffer[4096];
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
    });
  }
  ~Terminal() {
    if (slave_ >= 0) close(slave_);  // the reader's next read fails
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(master_);
  }
  int Fd() const { return slave_; }

 private:
  int master_ = -1, slave_ = -1;
  std::thread reader_;
};

double Seconds(bench::World world, int64_t generations, int barFd) {
  Engine engine;
  std::memcpy(engine.Table(), bench::ConwayTable().data(), RuleTableSize);
  engine.ChooseKernel("auto");
  std::memcpy(engine.Grid(), bench::WorldRows(world).data(), PlaneBytes);
  std::memcpy(engine.Plane(), bench::WorldRows(world).data(), PlaneBytes);
  engine.Step();  // the kernel takes the world before the clock starts
  static volatile std::sig_atomic_t stop = 0;
  tablife::Progress progress(barFd, generations);
  tablife::RunHooks hooks;
  hooks.stop = &stop;
  hooks.progress = &progress;
  tablife::RunResult result;
  tablife::RunGenerations(engine, generations, hooks, &result);
  progress.Clear();
  return result.seconds;
}

void BM_ProgressBar(benchmark::State& state, bench::World world, int64_t generations) {
  Terminal terminal;
  if (terminal.Fd() < 0 || !isatty(terminal.Fd())) {
    state.SkipWithError("no pseudo-terminal");
    for (auto _ : state) {
    }
    return;
  }
  // A descriptor that is no terminal, for the run without a bar.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    state.SkipWithError("no pipe");
    for (auto _ : state) {
    }
    return;
  }
  double withBar = 0, without = 0;
  std::vector<double> ratios;
  bool barFirst = true;
  for (auto _ : state) {
    double bar, plain;
    if (barFirst) {
      bar = Seconds(world, generations, terminal.Fd());
      plain = Seconds(world, generations, pipeFds[1]);
    } else {
      plain = Seconds(world, generations, pipeFds[1]);
      bar = Seconds(world, generations, terminal.Fd());
    }
    barFirst = !barFirst;
    withBar += bar;
    without += plain;
    ratios.push_back(plain / bar);
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
  std::sort(ratios.begin(), ratios.end());
  const double n = double(state.iterations() * generations);
  state.counters["bar gen/s"] = n / withBar;
  state.counters["plain gen/s"] = n / without;
  state.counters["bar/plain"] = without / withBar;
  state.counters["median round"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

// Ash, where a generation costs a few nanoseconds and the loop's own share
// shows most, and a lone glider.
BENCHMARK_CAPTURE(BM_ProgressBar, ash, bench::World::Ash, 60'000'000)->Iterations(9)->UseRealTime();
BENCHMARK_CAPTURE(BM_ProgressBar, glider, bench::World::Glider, 2'000'000)->Iterations(9)->UseRealTime();

}  // namespace
}  // namespace tablife
