// Runs every benchmark of the binary, then prints the ratios of the kernel
// benchmarks' rates, all from this one run (the clock of these machines
// wanders, so rates from different runs are not compared). With --rounds it
// runs the round harness instead, whose ratios also survive drift within a
// run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_worlds.h"
#include "circuit_rounds.h"
#include "rounds.h"

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("generations/s");
      if (it == run.counters.end() || run.run_type != Run::RT_Iteration) continue;
      std::string name = run.benchmark_name();
      const std::string suffix = "/real_time";
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
      rates_[name] = it->second.value;
    }
  }

  void PrintRatios() const {
    auto rate = [&](const std::string& name) {
      auto it = rates_.find(name);
      return it == rates_.end() ? 0.0 : it->second;
    };
    std::printf("\nRatios from this run (generations per second):\n");
    // "Kernel/NAME/WORLD[/threads:1]": every kernel against the reference on
    // the same world, then each on a lone glider against its own soup.
    for (const char* world : {"soup", "ash", "glider", "empty"}) {
      const double reference = rate(std::string("Kernel/reference/") + world);
      if (reference <= 0) continue;
      for (const auto& [name, r] : rates_) {
        const std::string kernel = KernelOf(name, world);
        if (!kernel.empty() && kernel != "reference")
          std::printf("  %-6s %-28s %8.1f x reference\n", world, kernel.c_str(), r / reference);
      }
    }
    // The bitsliced variants against bitsliced-avx2 on every world.
    for (const char* world : {"soup", "ash", "glider", "empty"}) {
      const double avx2 = rate(std::string("Kernel/bitsliced-avx2/") + world);
      if (avx2 <= 0) continue;
      for (const auto& [name, r] : rates_) {
        const std::string kernel = KernelOf(name, world);
        if (kernel.rfind("bitsliced", 0) == 0 && kernel != "bitsliced-avx2")
          std::printf("  %-6s %-28s %8.2f x bitsliced-avx2\n", world, kernel.c_str(), r / avx2);
      }
    }
    for (const auto& [name, soup] : rates_) {
      const std::string kernel = KernelOf(name, "soup");
      if (kernel.empty()) continue;
      std::string gliderName = name;
      gliderName.replace(name.find("/soup"), 5, "/glider");
      const double glider = rate(gliderName);
      if (soup > 0 && glider > 0) std::printf("  %-28s glider %6.1f x its soup\n", kernel.c_str(), glider / soup);
    }
    const double one = rate("TableThreads/soup/threads:1");
    if (one > 0) {
      for (const auto& [name, r] : rates_) {
        if (name.rfind("TableThreads/soup/threads:", 0) != 0) continue;
        const int threads = std::stoi(name.substr(name.rfind(':') + 1));
        std::printf("  table soup %2d threads: %6.2f x one thread (%.2f of the %d x ideal)\n", threads, r / one,
                    r / one / threads, threads);
      }
    }
  }

 private:
  // The kernel (with its thread note) of a "Kernel/NAME/WORLD[/threads:1]"
  // benchmark on `world`, or "" for any other benchmark.
  static std::string KernelOf(const std::string& name, const std::string& world) {
    const std::string prefix = "Kernel/";
    const size_t at = name.find("/" + world);
    if (name.rfind(prefix, 0) != 0 || at == std::string::npos) return "";
    const std::string rest = name.substr(at + 1 + world.size());
    if (!rest.empty() && rest != "/threads:1") return "";
    return name.substr(prefix.size(), at - prefix.size()) + (rest.empty() ? "" : " (1 thread)");
  }

  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  // --rounds[=N]: the round harness alone (rounds.h), N rounds (default 7).
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds") return tablife::bench::RunRounds(7);
    if (arg.rfind("--rounds=", 0) == 0) return tablife::bench::RunRounds(std::max(1, std::atoi(arg.c_str() + 9)));
    // --circuit-rounds[=N]: the compiled circuits against the lookups (circuit_rounds.h).
    if (arg == "--circuit-rounds") return tablife::bench::RunCircuitRounds(7);
    if (arg.rfind("--circuit-rounds=", 0) == 0)
      return tablife::bench::RunCircuitRounds(std::max(1, std::atoi(arg.c_str() + 17)));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
