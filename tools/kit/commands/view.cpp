// tablife-kit view: the world of run in a window.
#include <algorithm>
#include <cstdio>

#include "commands/command.h"
#include "io/file_output.h"
#include "io/shown_value.h"
#include "patterns/writers.h"
#include "sim/load_errors.h"
#include "modules/view.h"

namespace tablife::kit {
namespace {

// Takes the keys from the viewer module's own action table, so the help lists whatever that module
// reports. When the module cannot be loaded, the reason stands in place of the list and the rest
// of the help still prints.
std::string Keys() {
  std::string error;
  const ViewModule* viewer = LoadViewModule(&error);
  if (viewer == nullptr) return "  (the viewer is a module of the kit, and " + error + ")\n";
  std::string keys;
  for (const ViewerAction& action : viewer->actions()) {
    std::string line = "  " + std::string(action.keys);
    // Pads the keys to column 24, or to two spaces past them when they are longer. A line of 7
    // characters grows to 24; one of 30 grows to 32, so the description never touches the keys.
    line.resize(std::max<size_t>(line.size() + 2, 24), ' ');
    keys += line + std::string(action.what) + "\n";
  }
  return keys;
}

// Asking for this text loads the viewer module, through Keys(); everything around the key list is
// fixed.
std::string Help() {
  return
    "Opens a window on the world 'run' computes: the same rule table (default\n"
    "\"life.txt\") and start pattern (default \"1.bmp\"), loaded with the program's own\n"
    "loaders, the same kernel and the same step. The generations go as fast as the\n"
    "machine allows on a thread of their own; the window shows a copy of the world,\n"
    "taken between two generations, about 60 times a second.\n"
    "--rule also takes a rule string, as 'rule' does. --pattern also takes whatever\n"
    "'pattern' reads (RLE, plaintext, BMP, PBM, ..., random:DENSITY[:SEED], a\n"
    "census's soup:ID), placed as 'pattern' places it: where the file puts it in\n"
    "Golly's coordinates, else centred, or with its top-left cell at column X of\n"
    "screen row Y with --at X,Y or at Golly's X,Y with --pos X,Y (-320,-239 is\n"
    "column 0 of world row 1). A file of at least 38,461 bytes in none of those\n"
    "formats is a pattern file, read as the program reads it. --kernel is as for\n"
    "'run'.\n"
    "\n"
    "Starts paused at generation 0 (--run starts it running); --until-cycle runs\n"
    "at once until the world first comes back, found as 'run --until-cycle' finds\n"
    "it, then pauses and shows the transient and the period. -o FILE writes the\n"
    "world shown at quit, in the format its name asks for, as 'run -o' does.\n"
    "\n"
    "keys and mouse:\n" + Keys() +
    "The status line under the world shows the generation, the population,\n"
    "generations per second, the step, the zoom, the rule, the cell under the\n"
    "pointer in Golly's coordinates of this world (-320,-239 to 319,238), whether\n"
    "it is paused and the last message; the title the generation, the population,\n"
    "the rate, the step when it is more than 1 and whether it is paused.\n"
    "Colour by age (A) shows newborn and older live cells in two shades and, dim,\n"
    "the cells alive in any frame shown since the start, the last edit or R.\n"
    "\n"
    "On quitting it prints the line 'run' prints:\n"
    "  generations=N seconds=S rate=R population=P kernel=NAME\n"
    "N is the generation shown last, S the time spent computing generations since\n"
    "generation 0 (not paused, not waiting for a frame), R = N / S.\n"
    "With no display to open a window on it says so and exits with status 1; a\n"
    "failed load ends as 'run' ends.\n"
      "\n"
      "examples:\n"
      "  tablife-kit view --rule B36/S23 --pattern random:0.35\n"
      "  tablife-kit view --pattern patterns/gosper-glider-gun.rle --at 10,20\n";
}

// Checks the arguments and the world's source before it loads the module, so a usage error is
// reported even where the viewer cannot be loaded. After that it loads the start world, runs the
// window, writes the -o file and prints the result line, in that order; a failing step returns its
// own status and skips the rest. A display lost while running is the exception: the file and the
// line still follow.
int Run(const Arguments& args) {
  constexpr int ExitNoDisplay = 1;
  constexpr int ExitDisplayLost = 7;  // as the program's own window
  WorldOptions world;
  std::vector<std::string> positional;
  CLI::App app;
  AddWorldOptions(app, &world);
  ViewerOptions options;
  std::optional<std::string> output;
  app.add_flag("--run", options.run);
  app.add_flag("--until-cycle", options.untilCycle);
  app.add_option("-o", output);
  if (const auto status = ParseOptions(app, args, ViewCommand, &positional)) return *status;
  if (!positional.empty()) return Usage("unexpected argument '" + ShownValue(positional[0]) + "'", ViewCommand);
  WorldSource source;
  if (const auto status = WorldSourceOf(world, ViewCommand, &source)) return *status;
  std::string error;
  const ViewModule* viewer = LoadViewModule(&error);
  if (viewer == nullptr) {
    Complain("the viewer is a module of the kit, and " + error);
    return ExitNoDisplay;
  }

  StartWorld start;
  std::string seedNote;
  LoadFailure failure;
  // A load fails in two ways: a nonzero failure.number goes to ReportLoadFailure, which gives the
  // status, while zero means the reason is in error and the status is ExitBadInput. The seed note
  // is printed before either, so it is not lost when the load fails.
  const bool loaded = viewer->loadStartWorld(source, &start, &seedNote, &failure, &error);
  if (!seedNote.empty()) Complain(seedNote);
  if (!loaded) {
    if (failure.number != 0) return ReportLoadFailure(failure);
    Complain(error);
    return ExitBadInput;
  }
  // A rule taken from the pattern must imply that a pattern was named, because source.pattern is
  // dereferenced here and again for tableName.
  if (!start.ruleFromPattern.empty()) {
    Complain("the rule of " + ShownPath(*source.pattern) + ": " + ShownValue(start.ruleFromPattern));
  }
  RunResult result;
  Frame shown;
  const ViewEnd end = viewer->run(start, options, &result, &shown, &error);
  // Without a display nothing was shown, so this returns before the -o file is touched and before
  // a result line is printed.
  if (end == ViewEnd::NoDisplay) {
    Complain("no display: " + error);
    return ExitNoDisplay;
  }
  if (end == ViewEnd::DisplayLost) std::fprintf(stderr, "%s\n", error.c_str());
  if (output) {
    // Names the table that was in force: --rule first, then the pattern file that brought its own
    // rule, then the default file.
    const std::string tableName = source.rule ? *source.rule
                                  : !start.ruleFromPattern.empty() ? *source.pattern
                                                                   : "life.txt";
    const WorldNotes notes{"the view at generation " + std::to_string(shown.generation),
                           {start.table.data(), tableName, ""},
                           {}};
    std::string data;
    // Encodes the plane of the frame shown last, the same frame whose generation the notes give.
    // WriteOutput runs only when the encoding succeeded, so error holds the reason of whichever
    // step failed.
    if (!WriterForPath(*output)->encode(Plane(shown.plane.begin(), shown.plane.end()), ExportRows{}, notes, &data,
                                        &error) ||
        !WriteOutput(*output, data, &error)) {
      Complain(OutputFailure("-o", *output, error));
      return ExitOutputFailed;
    }
  }
  const int status = Emit(std::nullopt, ResultLine(result, ""));
  // The lost display sets the status only when the result line went out; a failure to print it
  // keeps its own status.
  return end == ViewEnd::DisplayLost && status == ExitOk ? ExitDisplayLost : status;
}

}  // namespace

// The main help prints the synopses and the summary from this entry, and the dispatch matches its
// name and calls Run with the arguments after the subcommand.
const Command ViewCommand{"view",
                          {"view [--rule FILE|RULE] [--pattern FILE] [--at X,Y | --pos X,Y] [--kernel NAME] [--run] "
                           "[--until-cycle] [-o FILE]"},
                          [] {
                            return std::string(
                                "explore the same run in a window: step, go to, draw, select, copy, paste, undo");
                          },
                          Help,
                          Run};

}  // namespace tablife::kit
