// Runs every benchmark of the binary, then prints the ratios of the kernel
// benchmarks' rates, all from this one run (the clock of these machines
// wanders, so rates from different runs are not compared).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_worlds.h"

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
    const char* worlds[] = {"soup", "ash", "glider", "empty"};
    for (const char* world : worlds) {
      const double reference = rate(std::string("Kernel/reference/") + world);
      if (reference <= 0) continue;
      for (const char* kernel : {"table-1", "table-all", "bitsliced-portable", "bitsliced-avx2"}) {
        const double r = rate(std::string("Kernel/") + kernel + "/" + world);
        if (r > 0) std::printf("  %-6s %-20s %8.1f x reference\n", world, kernel, r / reference);
      }
    }
    for (const char* kernel : {"bitsliced-portable", "bitsliced-avx2", "table-1"}) {
      const double soup = rate(std::string("Kernel/") + kernel + "/soup");
      const double glider = rate(std::string("Kernel/") + kernel + "/glider");
      if (soup > 0 && glider > 0) std::printf("  %-27s glider %6.1f x its soup\n", kernel, glider / soup);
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
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
