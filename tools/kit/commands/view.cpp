// tablife-kit view: the world of run in a window.
#include <cstdio>

#include "commands/command.h"
#include "io/shown_value.h"
#include "sim/load_errors.h"
#include "view/viewer.h"

namespace tablife::kit {
namespace {

std::string Help() {
  return
    "Opens a window on the world 'run' computes: the same rule table (default\n"
    "\"life.txt\") and start pattern (default \"1.bmp\"), loaded with the program's own\n"
    "loaders, the same kernel and the same step. The generations go as fast as the\n"
    "machine allows on a thread of their own; the window shows a copy of the world,\n"
    "taken between two generations, about 60 times a second.\n"
    "--rule also takes a rule string, as 'rule' does. --pattern also takes whatever\n"
    "'pattern' reads (RLE, plaintext, BMP, PBM, ..., random:DENSITY[:SEED]), placed\n"
    "as 'pattern' places it: where the file puts it in Golly's coordinates, else\n"
    "centred, or with its top-left cell at column X of screen row Y with --at X,Y or\n"
    "at Golly's X,Y with --pos X,Y (-320,-239 is column 0 of world row 1). A\n"
    "file of at least 38,461 bytes in none of those formats is a pattern file, read\n"
    "as the program reads it. --kernel is as for 'run'.\n"
    "\n"
    "keys:\n"
    "  Space         pause, resume\n"
    "  N, Right      one generation, while paused\n"
    "  + -           faster, slower: from one generation a frame to as fast as it goes\n"
    "  R             back to generation 0\n"
    "  Z X, wheel    zoom in, out (the wheel about the cursor): from the whole world\n"
    "                to 16 pixels a cell, with grid lines from 4\n"
    "  arrows, drag  pan (Right steps while paused); the view wraps as the world\n"
    "                does: the right edge of row r joins the left edge of row r + 1,\n"
    "                row 1 lies below row 478\n"
    "  S             save the world rows as a PNG, view-GENERATION.png in the current\n"
    "                folder (view-GENERATION-2.png and so on rather than over a file);\n"
    "                the path goes to standard error\n"
    "  Q, Escape     quit\n"
    "The title shows the generation, the population, generations per second and\n"
    "whether it is paused.\n"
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

int Run(const Arguments& args) {
  constexpr int ExitNoDisplay = 1;
  constexpr int ExitDisplayLost = 7;  // as the program's own window
  WorldOptions world;
  std::vector<std::string> positional;
  CLI::App app;
  AddWorldOptions(app, &world);
  if (const auto status = ParseOptions(app, args, ViewCommand, &positional)) return *status;
  if (!positional.empty()) return Usage("unexpected argument '" + ShownValue(positional[0]) + "'", ViewCommand);
  WorldSource source;
  if (const auto status = WorldSourceOf(world, ViewCommand, &source)) return *status;

  StartWorld start;
  std::string seedNote, error;
  LoadFailure failure;
  const bool loaded = LoadStartWorld(source, &start, &seedNote, &failure, &error);
  if (!seedNote.empty()) Complain(seedNote);
  if (!loaded) {
    if (failure.number != 0) return ReportLoadFailure(failure);
    Complain(error);
    return ExitBadInput;
  }
  if (!start.ruleFromPattern.empty()) {
    Complain("the rule of " + ShownPath(*source.pattern) + ": " + ShownValue(start.ruleFromPattern));
  }
  RunResult result;
  const ViewEnd end = RunViewer(start, &result, &error);
  if (end == ViewEnd::NoDisplay) {
    Complain("no display: " + error);
    return ExitNoDisplay;
  }
  if (end == ViewEnd::DisplayLost) std::fprintf(stderr, "%s\n", error.c_str());
  const int status = Emit(std::nullopt, ResultLine(result, ""));
  return end == ViewEnd::DisplayLost && status == ExitOk ? ExitDisplayLost : status;
}

}  // namespace

const Command ViewCommand{"view",
                          {"view [--rule FILE|RULE] [--pattern FILE] [--at X,Y | --pos X,Y] [--kernel NAME]"},
                          [] {
                            return std::string(
                                "watch the same run in a window: pause, step, zoom, pan, save a picture");
                          },
                          Help,
                          Run};

}  // namespace tablife::kit
