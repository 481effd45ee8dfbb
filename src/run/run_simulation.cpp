#include "run/run_simulation.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/engine.h"
#include "core/world.h"
#include "core/display_plane.h"
#include "io/io_check.h"
#include "io/pattern_file.h"
#include "io/rule_table_file.h"

namespace tablife {

namespace {

Platform* runPlatform = nullptr;

// The failure stop: the report to standard output, then the process ends with
// the number. Neither the display nor an open data file is closed.
void StopRun(int number, ErrorPlace where) {
  runPlatform->WriteStandardOutput(FormatRuntimeError(number, where));
  runPlatform->Exit(number);
}

}  // namespace

void RunSimulation(Platform& platform) {
  runPlatform = &platform;
  SetErrorStopHandler(StopRun);
  Engine& world = Engine::Program();

  RuleTable = platform.ReserveRuleTable();
  if (RuleTable == nullptr) ErrorStop(ErrorHeap, place::RuleTableHeap);
  LoadRuleTable(RuleTable);
  // Fails only when not even the reference kernel has the memory it needs.
  if (!world.ChooseKernel("auto")) ErrorStop(ErrorHeap, place::RuleTableHeap);

  platform.OpenDisplay();
  platform.SelectDisplayMode(DisplayMode640x480);
  platform.ClearDisplay();

  pendingCarry = 0;
  LoadPattern(CellGrid, DisplayPlane);

  generationCount = 0;
  // A poll after every generation, as KeyWaiting polls; the generations are
  // counted into generationCount before the platform serves a flag, which
  // may look at the count.
  do {
    world.StepsUntil(INT64_MAX, [] { return Platform::EventsPending(); });
  } while (!platform.HandleEvents());
  world.Publish();  // the last generation into CellGrid and DisplayPlane

  if (platform.FetchKey().isBreak) {
    // The break ends the run at once: graphics stay, no count.
    platform.WriteConsole("^C\r\n");
    platform.Exit(255);
  }

  platform.CloseDisplay();
  platform.WriteConsole(std::to_string(generationCount) + "\r\n");
  CheckIo(place::ConsoleCount);
  platform.Exit(0);
  std::abort();  // Exit does not return, but a virtual call hides that from the compiler
}

}  // namespace tablife
