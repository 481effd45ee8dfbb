// The run loop's own cost: generations back to back with nothing between
// them, against the same with the key poll of the real platform while its
// window thread asks for frames 60 times a second. The two rates, measured in
// one run, give the share of the loop's bookkeeping.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "app/linux_platform.h"
#include "core/kernel.h"
#include "core/world.h"
#include "display/display_plane.h"

namespace tablife {
namespace {

// Conway's rule in the table's window layout.
void FillLifeTable(uint8_t* table) {
  for (int index = 0; index < RuleTableSize; ++index) {
    auto cell = [index](int row, int col) { return (index >> (5 * row + 4 - col)) & 1; };
    int entry = 0;
    for (int col = 1; col <= 3; ++col) {
      int n = -cell(1, col);
      for (int row = 0; row < 3; ++row)
        for (int dc = -1; dc <= 1; ++dc) n += cell(row, col + dc);
      entry = entry << 1 | (n == 3 || (n == 2 && cell(1, col)));
    }
    table[index] = static_cast<uint8_t>(entry);
  }
}

void LoadSoup() {
  static uint8_t table[RuleTableSize];
  FillLifeTable(table);
  RuleTable = table;
  SelectKernel("auto");
  std::mt19937 rng(42);
  for (int i = 0; i < PlaneBytes; ++i) CellGrid[i] = static_cast<uint8_t>(rng());
  std::memcpy(DisplayPlane, CellGrid, PlaneBytes);
  pendingCarry = 0;
  generationCount = 0;
}

void BM_BareGenerations(benchmark::State& state) {
  LoadSoup();
  for (auto _ : state) {
    ++generationCount;
    StepGeneration();
  }
  state.SetLabel(ActiveKernel().Name());
  state.counters["generations/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RunLoopWithWindow(benchmark::State& state) {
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
  LoadSoup();
  bool key = false;
  for (auto _ : state) {
    ++generationCount;
    StepGeneration();
    key |= platform.KeyWaiting();
  }
  benchmark::DoNotOptimize(key);
  state.SetLabel(ActiveKernel().Name());
  state.counters["generations/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_BareGenerations)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RunLoopWithWindow)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BareGenerations)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RunLoopWithWindow)->MinTime(2.0)->UseRealTime();

}  // namespace
}  // namespace tablife
