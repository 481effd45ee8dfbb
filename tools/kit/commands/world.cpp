// What run and view share.
#include <cinttypes>
#include <cstdio>

#include "commands/command.h"
#include "io/shown_value.h"

namespace tablife::kit {

// The parser keeps references to the fields of options, so the object must outlive the parsing of
// app. --at and --pos are only stored here; WorldSourceOf parses them and refuses the pair.
void AddWorldOptions(CLI::App& app, WorldOptions* options) {
  app.add_option("--rule", options->rule);
  app.add_option("--pattern", options->pattern);
  app.add_option("--at", options->at);
  app.add_option("--pos", options->pos);
  app.add_option("--kernel", options->kernel)->check(KernelName());
}

// Returns nothing on success and an exit status after a usage error, when source may already be
// partly filled. With neither --at nor --pos, source->placement is left as the caller had it.
std::optional<int> WorldSourceOf(const WorldOptions& options, const Command& command, WorldSource* source) {
  source->rule = options.rule;
  source->pattern = options.pattern;
  source->kernel = options.kernel;
  if (options.at && options.pos) return Usage("--at and --pos both place the pattern; give one of them", command);
  if (options.at || options.pos) {
    Placement placement;
    std::string error;
    const bool parsed = options.at ? ParseAtOption(*options.at, &placement, &error)
                                   : ParsePosOption(*options.pos, &placement, &error);
    if (!parsed) return Usage(error, command);
    source->placement = placement;
  }
  return std::nullopt;
}

// The limits in this text follow from column = X + 320 and row = Y + 240: 319,238 gives column 639
// of row 478.
std::string PlacementHelp() {
  return "A file that gives its cells' coordinates (an RLE's '#CXRLE Pos=X,Y', Life 1.05 and 1.06, macrocell, "
         "MCell) puts them where Golly puts them on its grid of this world, :T640,478+1, whose cell -320,-239 is "
         "column 0 of world row 1 and 0,0 column 320 of row 240; one that reaches outside that grid, and any other "
         "pattern, is centred on the world rows, with a note for the first. --at X,Y puts the top-left cell at "
         "column X (0 to 639) of screen row Y (1 to 478); --pos X,Y puts it at Golly's X,Y (-320 to 319, -239 to "
         "238), so that --pos -320,-239 is --at 0,1. The two exclude each other.";
}

std::string ResultLine(const RunResult& result, const std::string& extra) {
  // A run that took no measurable time has rate 0 instead of a division by zero; 5000 generations
  // in 2 seconds give 2500.0.
  const double rate = result.seconds > 0 ? double(result.generations) / result.seconds : 0.0;
  char line[256];
  std::snprintf(line, sizeof line, "generations=%" PRId64 " seconds=%.6f rate=%.1f population=%" PRId64 " kernel=%s",
                result.generations, result.seconds, rate, result.population, result.kernel.c_str());
  // extra follows the kernel name directly, so it must bring its own leading space.
  return line + extra + "\n";
}

}  // namespace tablife::kit
