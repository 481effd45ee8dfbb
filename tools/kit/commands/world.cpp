// What run and view share, and the world files export and run -o write.
#include <cinttypes>
#include <cstdio>

#include "commands/command.h"
#include "io/file_name.h"
#include "io/shown_value.h"
#include "rules/identify.h"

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

RleNotes RleNotesForTable(const std::string& input, ExportRows rows, const uint8_t* table,
                          const std::string& tableName, const std::string& whyNone) {
  RleNotes notes;
  notes.comments.push_back(std::string(rows.allRows ? "screen rows " : "world rows ") + std::to_string(rows.First()) +
                           " to " + std::to_string(rows.First() + rows.Count() - 1) + " of " + input);
  const std::string& path = tableName;
  std::optional<std::string> rule;
  std::string why = whyNone;
  if (table) {
    rule = RuleAsGollyRunsIt(IdentifyTable(table), &why);
    why = path + ": " + why;
  }
  const std::string torus = "the world is a 640 x 478 torus whose left and right edges join with a shift of one row, "
                            "in Golly the bounded grid " + GollyRule("");
  if (rows.allRows) {
    // A MAP string would be cut across comment lines: 'identify' writes it whole.
    const auto named = [&](const std::string& r) {
      return r.size() <= 40 ? "is " + r : "is what 'tablife-kit identify " + path + "' names";
    };
    notes.comments.push_back("no rule: rows 0 and 479 are halo rows, copies of the opposite edges that tablife makes "
                             "before each generation, not part of the torus; " +
                             (rule ? "the rule of " + path + " " + named(*rule) + ", and " : std::string()) + torus +
                             " on rows 1 to 478");
  } else if (rule) {
    notes.rule = GollyRule(*rule);
    notes.comments.push_back("rule from " + path + "; " + torus);
  } else {
    notes.comments.push_back("no rule: " + why + "; " + torus);
  }
  return notes;
}

bool WorldFile(const std::string& path, const Plane& plane, const std::function<RleNotes()>& notes, std::string* data,
               std::string* error) {
  const ExportRows rows;
  if (HasExtension(path, ".png")) return EncodePng(plane, rows, data, error);
  if (HasExtension(path, ".pbm")) {
    *data = EncodePbm(plane, rows);
  } else if (HasExtension(path, ".rle")) {
    *data = EncodeRle(plane, rows, notes());
  } else if (HasExtension(path, ".cells")) {
    *data = EncodeCells(plane, rows,
                        "world rows 1 to 478 of a 640 x 478 torus (in Golly the bounded grid " + GollyRule("") + ")");
  } else {
    *data = EncodePatternFile(plane);
  }
  return true;
}

}  // namespace tablife::kit
