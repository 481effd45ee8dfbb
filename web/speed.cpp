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
#include <vector>

#include "core/engine.h"
#include "core/splitmix.h"
#include "core/world.h"
#include "rules/rule_string.h"

namespace tablife {
namespace {

// The worlds of the benchmarks (bench/kernel_bench.cpp), made the same way:
// the soup is every byte of rows 0 to 479 random, the ash that soup after
// 100,000 generations, the glider one glider.
constexpr int SoupRestart = 100;  // generations after which the soup starts again
constexpr int AshGenerations = 100000;

std::vector<uint8_t> Soup() {
  std::vector<uint8_t> rows(PlaneBytes);
  SplitMix random(42);
  for (uint8_t& byte : rows) byte = static_cast<uint8_t>(random.Next());
  return rows;
}

std::vector<uint8_t> Glider() {
  std::vector<uint8_t> rows(PlaneBytes, 0);
  const int r = 200, c = 300;  // .X. / ..X / XXX
  const auto set = [&](int row, int column) {
    rows[size_t(row * RowBytes + column / 8)] |= uint8_t(0x80u >> (column % 8));
  };
  set(r, c + 1);
  set(r + 1, c + 2);
  set(r + 2, c);
  set(r + 2, c + 1);
  set(r + 2, c + 2);
  return rows;
}

void Load(Engine& engine, const std::vector<uint8_t>& rows) {
  engine.Publish();
  std::memcpy(engine.Grid(), rows.data(), PlaneBytes);
  std::memcpy(engine.Plane(), rows.data(), PlaneBytes);
}

std::vector<uint8_t> Ash(Engine& engine) {
  Load(engine, Soup());
  for (int g = 0; g < AshGenerations; ++g) engine.Step();
  engine.Publish();
  return std::vector<uint8_t>(engine.Grid(), engine.Grid() + PlaneBytes);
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
  Rule life;
  std::string error;
  if (!ParseRule("B3/S23", &life, &error)) return 1;
  const std::vector<uint8_t> table = BuildRuleTable(life);
  std::memcpy(engine.Table(), table.data(), RuleTableSize);
  if (!engine.ChooseKernel(kernel, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::vector<uint8_t> soup = Soup(), glider = Glider(), ash = Ash(engine);
  const struct {
    const char* name;
    const std::vector<uint8_t>& rows;
    bool restarts;
  } worlds[] = {{"soup", soup, true}, {"glider", glider, false}, {"ash", ash, false}};
  for (const auto& world : worlds) {
    const double rate = Rate(engine, world.rows, world.restarts, seconds);
    std::printf("%s %.0f %s\n", world.name, rate, engine.ActiveKernel().Name());
  }
  return 0;
}
