// The compiled circuits against the lookups, round by round: on tables that
// are not Life-like (a Hensel rule that stays dense, B3/S23-a, a dense rule
// on the 3 x 5 window, Conway's rule for scale), every circuit variant, the
// table kernels on one thread and the reference on a soup, each ratio taken
// within a round against table-avx2 measured just before, and the median of
// the rounds reported. Also the BDD nodes of each table and the time one
// compilation takes.
#include "circuit_rounds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/circuit_compiler.h"
#include "core/circuit_kernel.h"
#include "core/cpu_features.h"
#include "core/kernel.h"
#include "core/rule_class.h"
#include "core/splitmix.h"
#include "core/table_kernel.h"
#include "core/window_layout.h"
#include "core/world.h"
#include "bench_tables.h"

namespace tablife::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Each middle cell of the window is born with 4 or 5 and survives with 3 to
// 6 live cells among the other 14 of the 3 x 5 window: it stays dense.
std::vector<uint8_t> WideWindowTable() {
  std::vector<uint8_t> t(RuleTableSize);
  for (unsigned i = 0; i < unsigned(RuleTableSize); ++i) {
    const int live = __builtin_popcount(i);
    unsigned e = 0;
    for (int c = FirstEntryColumn; c <= LastEntryColumn; ++c) {
      const bool alive = WindowCell(i, 1, c);
      const int others = live - int(alive);
      if (alive ? (others >= 3 && others <= 6) : (others == 4 || others == 5)) e |= 1u << EntryBit(c);
    }
    t[i] = uint8_t(e);
  }
  return t;
}

std::vector<uint8_t> Soup(uint64_t seed) {
  std::vector<uint8_t> rows(PlaneBytes, 0);
  SplitMix rng(seed);
  for (int offset = RowBytes; offset < (LastWorldRow + 1) * RowBytes; ++offset)
    rows[size_t(offset)] = static_cast<uint8_t>(rng.Next());
  return rows;
}

struct Contender {
  std::string label, kernel;
  std::unique_ptr<Kernel> made;
  GridStorage grid{}, plane{};
};

constexpr double SliceSeconds = 0.03;
constexpr int SoupRun = 100;

// Generations per second from the soup, restarted every SoupRun generations
// (the load is not timed), so that a soup is measured and not what it becomes.
double SoupRate(Contender& c, const std::vector<uint8_t>& soup) {
  double seconds = 0;
  int64_t generations = 0;
  while (seconds < SliceSeconds) {
    c.made->Publish();
    std::memcpy(c.grid.Row0(), soup.data(), PlaneBytes);
    std::memcpy(c.plane.Row0(), soup.data(), PlaneBytes);
    c.made->Take(c.grid.Row0(), c.plane.Row0());
    const auto start = Clock::now();
    for (int g = 0; g < SoupRun; ++g) c.made->Advance();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    generations += SoupRun;
  }
  return double(generations) / seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Random entries 0..7 that read only the first `bits` window bits (the row
// above, then the middle row): BDDs of a few hundred to over a thousand nodes.
std::vector<uint8_t> RandomOfFirstBits(int bits, uint64_t seed) {
  SplitMix rng(seed);
  std::vector<uint8_t> part(size_t(1) << bits);
  for (uint8_t& e : part) e = static_cast<uint8_t>(rng.Next() & 7u);
  part[0] = 0;
  std::vector<uint8_t> t(RuleTableSize);
  for (int i = 0; i < RuleTableSize; ++i) t[size_t(i)] = part[size_t(i) & (part.size() - 1)];
  return t;
}

// Where the circuits stop paying: the compiled kernels made past the node
// limit on tables of growing BDDs, against table-avx2 in the same round.
void NodeSweep(int rounds, const std::vector<uint8_t>& soup) {
  std::printf("\nThe node limit: circuits past it against table-avx2 (1 thread) on a soup, medians of %d rounds\n",
              rounds);
  for (int bits = 8; bits <= 11; ++bits) {
    const std::vector<uint8_t> table = RandomOfFirstBits(bits, 50 + uint64_t(bits));
    const auto program = circuit::Compile(table.data(), 1 << 20);
    std::vector<Contender> contenders;
    auto add = [&](const char* name, std::unique_ptr<Kernel> kernel) {
      if (!kernel) return;
      Contender c;
      c.label = c.kernel = name;
      c.made = std::move(kernel);
      contenders.push_back(std::move(c));
    };
    add("table-avx2", MakeKernel("table-avx2", table.data(), nullptr, KernelOptions{1, nullptr}));
    if (contenders.empty()) return;
    if (CpuHas(CpuNeed::Avx512))
      add("circuit-avx512", MakeCircuitKernel("circuit-avx512", table.data(), circuit::Avx512Evaluator, 1 << 20));
    add("circuit-avx2", MakeCircuitKernel("circuit-avx2", table.data(), circuit::Avx2Evaluator, 1 << 20));
    std::vector<std::vector<double>> ratios(contenders.size());
    for (int round = 0; round < rounds; ++round)
      for (size_t i = 1; i < contenders.size(); ++i) {
        const double base = SoupRate(contenders[0], soup);
        ratios[i].push_back(SoupRate(contenders[i], soup) / base);
      }
    std::printf("  the first %2d window bits at random: %5d nodes, %3d values alive at most:", bits, program->nodes,
                program->slots - circuit::FirstValueSlot);
    for (size_t i = 1; i < contenders.size(); ++i)
      std::printf("  %s %.2f x", contenders[i].label.c_str(), Median(ratios[i]));
    std::printf("\n");
    std::fflush(stdout);
  }
}

}  // namespace

int RunCircuitRounds(int rounds) {
  struct TableCase {
    const char* name;
    std::vector<uint8_t> table;
  };
  const TableCase tables[] = {
      {"B2e3/S23", RuleStringTable("B2e3/S23")},
      {"B3/S23-a", RuleStringTable("B3/S23-a")},
      {"3x5 B45/S3456", WideWindowTable()},
      {"B3/S23", RuleStringTable("B3/S23")},
  };
  const std::vector<uint8_t> soup = Soup(42);
  for (const TableCase& t : tables) {
    const auto start = Clock::now();
    auto program = circuit::Compile(t.table.data());
    const double compile = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%s: %d BDD nodes, %zu instructions, %d slots, compiled in %.1f ms\n", t.name,
                program ? program->nodes : -1, program ? program->code.size() : 0, program ? program->slots : 0,
                compile * 1e3);
  }
  // The machine is shared: its load says how far the rates can be trusted.
  char load[64] = "?";
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(load, sizeof load, f)) std::strcpy(load, "?");
    std::fclose(f);
  }
  std::printf("%d processors for this process, load average %s", AvailableCores(), load);
  for (const TableCase& t : tables) {
    std::vector<Contender> contenders;
    for (const std::string& name : SupportedKernelVariants()) {
      if (name.rfind("circuit", 0) != 0 && name.rfind("table", 0) != 0 && name != "reference") continue;
      if (!KernelAccepts(name, t.table.data())) continue;
      Contender c;
      c.label = c.kernel = name;
      KernelOptions options;
      options.threads = 1;
      c.made = MakeKernel(name, t.table.data(), nullptr, options);
      contenders.push_back(std::move(c));
    }
    // table-avx2 (or table-baseline where there is no AVX2) is the measure.
    size_t measure = 0;
    for (size_t i = 0; i < contenders.size(); ++i)
      if (contenders[i].kernel.rfind("table", 0) == 0) {
        measure = i;
        break;
      }
    std::printf("\n%s on a 50%% soup, generations/s and against %s (1 thread) measured just before\n", t.name,
                contenders[measure].label.c_str());
    std::vector<std::vector<double>> rates(contenders.size()), ratios(contenders.size());
    for (int round = 1; round <= rounds; ++round) {
      std::printf("  round %d:", round);
      for (size_t i = 0; i < contenders.size(); ++i) {
        const double base = SoupRate(contenders[measure], soup);
        const double rate = SoupRate(contenders[i], soup);
        rates[i].push_back(rate);
        ratios[i].push_back(rate / base);
        std::printf(" %s %.0f (%.2f x)", contenders[i].label.c_str(), rate, rate / base);
      }
      std::printf("\n");
      std::fflush(stdout);
    }
    std::printf("  medians of %d rounds:\n", rounds);
    for (size_t i = 0; i < contenders.size(); ++i)
      std::printf("    %-18s %10.0f generations/s %6.2f x %s\n", contenders[i].label.c_str(), Median(rates[i]),
                  Median(ratios[i]), contenders[measure].label.c_str());
  }
  NodeSweep(rounds, soup);
  return 0;
}

}  // namespace tablife::bench
