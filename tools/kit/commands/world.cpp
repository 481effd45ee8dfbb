// What run and view share.
#include <cinttypes>
#include <cstdio>

#include "commands/command.h"
#include "io/shown_value.h"

namespace tablife::kit {

void AddWorldOptions(CLI::App& app, WorldOptions* options) {
  app.add_option("--rule", options->rule);
  app.add_option("--pattern", options->pattern);
  app.add_option("--at", options->at);
  app.add_option("--kernel", options->kernel)->check(KernelName());
}

std::optional<int> WorldSourceOf(const WorldOptions& options, const Command& command, WorldSource* source) {
  source->rule = options.rule;
  source->pattern = options.pattern;
  source->kernel = options.kernel;
  if (options.at) {
    Placement placement;
    std::string error;
    if (!ParseAtOption(*options.at, &placement, &error)) return Usage(error, command);
    source->placement = placement;
  }
  return std::nullopt;
}

std::string ResultLine(const RunResult& result, const std::string& extra) {
  const double rate = result.seconds > 0 ? double(result.generations) / result.seconds : 0.0;
  char line[256];
  std::snprintf(line, sizeof line, "generations=%" PRId64 " seconds=%.6f rate=%.1f population=%" PRId64 " kernel=%s",
                result.generations, result.seconds, rate, result.population, result.kernel.c_str());
  return line + extra + "\n";
}

}  // namespace tablife::kit
