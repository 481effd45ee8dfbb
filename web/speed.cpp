// One round of the engine's speed on the benchmarks' worlds, built twice:
// natively and as WebAssembly for node (scripts/web --speed runs the two in
// turn and takes each world's ratio within a round). Prints one line a world:
//   WORLD GENERATIONS_PER_SECOND KERNEL
//   tablife-speed [SECONDS [KERNEL]]   SECONDS of generations a world (default
//                                      0.5) with KERNEL (default auto)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_worlds.h"
#include "core/engine.h"
#include "core/world.h"

namespace tablife {
namespace {

using bench::SoupRestart;
using bench::World;

void Load(Engine& engine, const std::vector<uint8_t>& rows) {
  engine.Publish();
  std::memcpy(engine.Grid(), rows.data(), PlaneBytes);
  std::memcpy(engine.Plane(), rows.data(), PlaneBytes);
}

// Generations a second over about `seconds`, in stretches of SoupRestart
// generations; a world that `restarts` is loaded again between them, untimed.
double Rate(Engine& engine, const std::vector<uint8_t>& rows, bool restarts, double seconds) {
  using Clock = std::chrono::steady_clock;
  Load(engine, rows);
  double spent = 0;
  int64_t generations = 0;
  while (spent < seconds) {
    if (restarts) Load(engine, rows);
    const auto start = Clock::now();
    for (int g = 0; g < SoupRestart; ++g) engine.Step();
    spent += std::chrono::duration<double>(Clock::now() - start).count();
    generations += SoupRestart;
  }
  return double(generations) / spent;
}

}  // namespace
}  // namespace tablife

int main(int argc, char** argv) {
  using namespace tablife;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
  const char* kernel = argc > 2 ? argv[2] : "auto";
  Engine engine;
  std::string error;
  std::memcpy(engine.Table(), bench::ConwayTable().data(), RuleTableSize);
  if (!engine.ChooseKernel(kernel, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The soup starts again after every stretch, as in the benchmarks.
  for (const World world : {World::Soup, World::Glider, World::Ash}) {
    const double rate = Rate(engine, bench::WorldRows(world), world == World::Soup, seconds);
    std::printf("%s %.0f %s\n", bench::WorldName(world), rate, engine.ActiveKernel().Name());
  }
  return 0;
}
