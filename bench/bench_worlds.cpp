// The benchmarks' worlds (bench_worlds.h), made once a process. Built into
// tablife_bench and into the web build's speed comparison (web/speed.cpp), so
// that both run the same worlds.
#include "bench_worlds.h"

#include <cstring>

#include "core/engine.h"
#include "core/rule_class.h"
#include "core/splitmix.h"
#include "core/world.h"

namespace tablife::bench {

namespace {

// The fixed seed makes each call return the same bytes, so the ash grows from the very soup that
// WorldRows hands out.
std::vector<uint8_t> MakeSoup() {
  std::vector<uint8_t> rows(PlaneBytes);
  SplitMix rng(42);
  for (uint8_t& b : rows) b = static_cast<uint8_t>(rng.Next());
  return rows;
}

std::vector<uint8_t> MakeAsh() {
  // The soup run until little moves any more.
  Engine engine;
  std::memcpy(engine.Table(), ConwayTable().data(), RuleTableSize);
  engine.ChooseKernel("auto");
  std::memcpy(engine.Grid(), MakeSoup().data(), PlaneBytes);
  // Grid and plane start out identical, so neither holds rows from before the soup.
  std::memcpy(engine.Plane(), engine.Grid(), PlaneBytes);
  for (int g = 0; g < AshGenerations; ++g) engine.Step();
  // A kernel may keep the world in buffers of its own, so the grid is read only after Publish.
  engine.Publish();
  return std::vector<uint8_t>(engine.Grid(), engine.Grid() + PlaneBytes);
}

std::vector<uint8_t> MakeGlider() {
  std::vector<uint8_t> rows(PlaneBytes, 0);
  const int r = 200, c = 300;  // .X. / ..X / XXX
  // Bit 7 is a byte's leftmost cell: row 202, column 300 is byte 202 * 80 + 37 = 16197, mask 0x80
  // >> 4 = 0x08.
  auto set = [&](int row, int col) { rows[size_t(row * RowBytes + col / 8)] |= uint8_t(0x80u >> (col % 8)); };
  set(r, c + 1);
  set(r + 1, c + 2);
  set(r + 2, c);
  set(r + 2, c + 1);
  set(r + 2, c + 2);
  return rows;
}

}  // namespace

const std::vector<uint8_t>& WorldRows(World world) {
  // The first call builds all four worlds, whichever is asked for, so even Empty then waits for
  // the ash's generations.
  static const std::vector<uint8_t> soup = MakeSoup(), ash = MakeAsh(), glider = MakeGlider(),
                                    empty(PlaneBytes, 0);
  switch (world) {
    case World::Soup: return soup;
    case World::Ash: return ash;
    case World::Glider: return glider;
    case World::Empty: break;
  }
  return empty;
}

const char* WorldName(World world) {
  switch (world) {
    case World::Soup: return "soup";
    case World::Ash: return "ash";
    case World::Glider: return "glider";
    case World::Empty: break;
  }
  return "empty";
}

const std::vector<uint8_t>& ConwayTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(RuleTableSize);
    // Bit n of a mask stands for n live neighbours: birth is 8, survival 4 | 8 = 12.
    FillLifeLikeTable({1u << 3, (1u << 2) | (1u << 3)}, t.data());
    return t;
  }();
  return table;
}

}  // namespace tablife::bench
