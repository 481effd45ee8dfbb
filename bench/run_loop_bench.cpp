// The run loop's own cost: generations back to back with nothing between
// them, against the run loop itself (RunSimulation, src/run) from its first
// generation to the key that ends it. The loop runs on a platform of the
// benchmark's own that does per generation what the Linux platform does,
// without a window or a terminal: the poll between every two generations, a
// copy of the plane whenever a frame clock asks for one 60 times a second
// (as the window's thread does), the key when the phase is over. Both run in
// every round, so the ratio of the totals and the median of the rounds' come
// from one run and give the share of the loop's bookkeeping.
//
// The kit's headless loop (RunGenerations, src/sim) is measured the same way
// against the kernel alone, stepped as the kernel benchmark steps it: what
// `tablife-kit run` adds to every generation.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_worlds.h"
#include "core/display_plane.h"
#include "core/engine.h"
#include "core/kernel.h"
#include "core/world.h"
#include "io/pattern_file.h"
#include "run/events.h"
#include "run/platform.h"
#include "run/run_simulation.h"
#include "sim/headless_run.h"
#include "sim/progress.h"

namespace tablife {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto Phase = std::chrono::milliseconds(100);  // short, so that both of a round see one speed
constexpr auto FramePeriod = std::chrono::microseconds(16667);

// The files the run loop reads, in a folder of their own that is the current
// directory while the loop runs: Conway's rule and one of the worlds.
class RunFolder {
 public:
  explicit RunFolder(bench::World world) {
    char name[] = "/tmp/tablife-bench-XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    path_ = name;
    std::ofstream table(path_ / "life.txt", std::ios::binary);
    for (uint8_t entry : bench::ConwayTable()) table << 2 * unsigned(entry) << "\r\n";
    std::ofstream pattern(path_ / "1.bmp", std::ios::binary);
    pattern << std::string(PatternSkipBytes, '\0');
    pattern.write(reinterpret_cast<const char*>(bench::WorldRows(world).data()), PlaneBytes);
  }
  ~RunFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct LoopEnded {
  int status;
};

// The Linux platform's work per generation without its window: a frame clock
// thread in place of the window's, raising FrameWanted every 16.7 ms; the
// poll that serves it copies the plane under a lock, as the window's frame
// hand-over does; the key comes from the clock once the phase is over.
class BenchPlatform final : public Platform {
 public:
  uint8_t* ReserveRuleTable() override { return table_; }

  void OpenDisplay() override {
    // Raised until the first poll, as the Linux platform does while the
    // files load.
    pendingEvents.fetch_or(Loading);
    stop_ = false;
    keyAt_ = Clock::time_point::max();
    clock_ = std::thread([this] { RunClock(); });
  }
  void SelectDisplayMode(int) override {}
  void ClearDisplay() override { std::memset(DisplayPlane, 0, PlaneBytes); }
  void CloseDisplay() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    clock_.join();
    pendingEvents.fetch_and(~uint32_t{FrameWanted | KeyPending});
  }

  bool HandleEvents() override {
    const uint32_t events = pendingEvents.load(std::memory_order_relaxed);
    if (events & Loading) [[unlikely]] {
      // The first poll, after generation 1: the phase starts.
      pendingEvents.fetch_and(~uint32_t{Loading});
      begin_ = Clock::now();
      beginGeneration_ = generationCount;
      keyAt_ = begin_ + Phase;
    }
    if (events & FrameWanted) {
      pendingEvents.fetch_and(~uint32_t{FrameWanted}, std::memory_order_relaxed);
      std::lock_guard lock(mutex_);
      std::memcpy(frame_, PublishedDisplayPlane(), PlaneBytes);
      ++frames_;
    }
    return events & KeyPending;
  }

  KeyPress FetchKey() override {
    end_ = Clock::now();
    endGeneration_ = generationCount;
    pendingEvents.fetch_and(~uint32_t{KeyPending});
    return KeyPress{'q', 0, false};
  }

  void WriteConsole(std::string_view text) override { console_ += text; }
  void WriteStandardOutput(std::string_view text) override { console_ += text; }
  [[noreturn]] void Exit(int status) override { throw LoopEnded{status}; }

  // Generations a second from the first poll to the key.
  double Rate() const {
    return double(endGeneration_ - beginGeneration_) / std::chrono::duration<double>(end_ - begin_).count();
  }
  int64_t Frames() const { return frames_; }
  const std::string& Console() const { return console_; }

 private:
  void RunClock() {
    auto next = Clock::now() + FramePeriod;
    std::unique_lock lock(mutex_);
    while (!wake_.wait_until(lock, std::min(next, keyAt_.load()), [this] { return stop_; })) {
      const auto now = Clock::now();
      if (now >= keyAt_.load()) {
        pendingEvents.fetch_or(KeyPending);
        keyAt_ = Clock::time_point::max();
      }
      if (now >= next) {
        pendingEvents.fetch_or(FrameWanted, std::memory_order_relaxed);
        next += FramePeriod;
      }
    }
  }

  uint8_t table_[RuleTableSize];
  uint8_t frame_[PlaneBytes];
  std::thread clock_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::atomic<Clock::time_point> keyAt_{Clock::time_point::max()};
  Clock::time_point begin_, end_;
  int64_t beginGeneration_ = 0, endGeneration_ = 0;
  int64_t frames_ = 0;
  std::string console_;
};

// Generations a second for one phase of the run loop on `platform`, whose
// files are in `folder`.
double LoopRate(const RunFolder& folder, BenchPlatform& platform) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  int status = -1;
  try {
    RunSimulation(platform);
  } catch (const LoopEnded& end) {
    status = end.status;
  }
  std::filesystem::current_path(previous);
  if (status != 0) {
    std::fprintf(stderr, "the run loop ended with %d: %s\n", status, platform.Console().c_str());
    std::abort();
  }
  return platform.Rate();
}

// Generations a second for one phase of plain steps from the same world.
double BareRate(bench::World world) {
  static uint8_t table[RuleTableSize];
  std::memcpy(table, bench::ConwayTable().data(), RuleTableSize);
  RuleTable = table;
  Engine& program = Engine::Program();
  program.ChooseKernel("auto");
  std::memcpy(CellGrid, bench::WorldRows(world).data(), PlaneBytes);
  std::memcpy(DisplayPlane, CellGrid, PlaneBytes);
  pendingCarry = 0;
  generationCount = 0;
  const auto begin = Clock::now();
  const auto end = begin + Phase;
  Clock::time_point now;
  do {
    program.Steps(256);
  } while ((now = Clock::now()) < end);
  const double rate = double(program.Generation()) / std::chrono::duration<double>(now - begin).count();
  program.Publish();
  return rate;
}

// Rounds of the two phases, which goes first alternating, so that the ratio
// of each round comes from one stretch of the machine's speed.
void BM_RunLoop(benchmark::State& state, bench::World world) {
  const RunFolder folder(world);
  BenchPlatform platform;
  double bare = 0, loop = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    double b, l;
    if (ratios.size() % 2 == 0) {
      b = BareRate(world);
      l = LoopRate(folder, platform);
    } else {
      l = LoopRate(folder, platform);
      b = BareRate(world);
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
  state.counters["frames"] = double(platform.Frames());
}

// On settled ash, where a generation costs next to nothing and the loop's
// own share shows most (a soup left running turns into ash within the
// benchmark's time anyway).
BENCHMARK_CAPTURE(BM_RunLoop, ash, bench::World::Ash)->Iterations(25)->Unit(benchmark::kMillisecond)->UseRealTime();

// Generations a second of the kernel alone on `world` for one phase: made
// as `auto` makes it, holding the world, Advance after Advance.
double KernelRate(bench::World world) {
  GridStorage grid{}, plane{};
  std::memcpy(grid.Row0(), bench::WorldRows(world).data(), PlaneBytes);
  std::memcpy(plane.Row0(), bench::WorldRows(world).data(), PlaneBytes);
  const std::unique_ptr<Kernel> kernel = MakeKernel("auto", bench::ConwayTable().data(), nullptr, {});
  kernel->Take(grid.Row0(), plane.Row0());
  int64_t generations = 0;
  const auto begin = Clock::now();
  const auto end = begin + Phase;
  Clock::time_point now;
  do {
    for (int i = 0; i < 256; ++i) {
      kernel->Advance();
      benchmark::ClobberMemory();
    }
    generations += 256;
  } while ((now = Clock::now()) < end);
  kernel->Publish();
  return double(generations) / std::chrono::duration<double>(now - begin).count();
}

// Generations a second of the kit's loop on `world`, as `tablife-kit run -n`
// runs it with standard error no terminal: an engine of its own, the stop
// flag of Ctrl+C, an idle progress bar; `generations` of them.
double KitRate(bench::World world, int64_t generations) {
  Engine engine;
  std::memcpy(engine.Table(), bench::ConwayTable().data(), RuleTableSize);
  engine.ChooseKernel("auto");
  std::memcpy(engine.Grid(), bench::WorldRows(world).data(), PlaneBytes);
  std::memcpy(engine.Plane(), bench::WorldRows(world).data(), PlaneBytes);
  static volatile std::sig_atomic_t stop = 0;
  Progress progress(-1, generations);  // no descriptor: no bar
  RunHooks hooks;
  hooks.stop = &stop;
  hooks.progress = &progress;
  RunResult result;
  RunGenerations(engine, generations, hooks, &result);
  return double(result.generations) / result.seconds;
}

void BM_KitLoop(benchmark::State& state, bench::World world) {
  double kernel = 0, kit = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    double k, l;
    if (ratios.size() % 2 == 0) {
      k = KernelRate(world);
      l = KitRate(world, int64_t(k * std::chrono::duration<double>(Phase).count()));
    } else {
      // The kit's phase as long as the last round's kernel phase.
      l = KitRate(world, int64_t(kernel / double(ratios.size()) * std::chrono::duration<double>(Phase).count()));
      k = KernelRate(world);
    }
    kernel += k;
    kit += l;
    ratios.push_back(l / k);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["kernel gen/s"] = kernel / double(state.iterations());
  state.counters["kit gen/s"] = kit / double(state.iterations());
  state.counters["kit/kernel"] = kit / kernel;
  state.counters["median round"] = ratios[ratios.size() / 2];
}

BENCHMARK_CAPTURE(BM_KitLoop, ash, bench::World::Ash)->Iterations(25)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tablife
