// tablife-kit run: the engine without a window, for a number of generations
// or until the world comes back, recording its population and an animation.
// A run goes parse -> check every output place -> load -> run or search ->
// record -> report, each a function below.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "commands/command.h"
#include "sim/load_errors.h"
#include "core/kernel.h"
#include "io/file_name.h"
#include "io/file_output.h"
#include "io/shown_value.h"
#include "patterns/writers.h"
#include "modules/record.h"
#include "series/population_series.h"
#include "rules/identify.h"
#include "sim/cycle.h"

namespace tablife::kit {
namespace {

// It is 128 plus 2, the number of SIGINT.
constexpr int ExitInterrupted = 130;  // as a shell shows a SIGINT

// The endings -o writes, ".png, .pbm, ... or .cells.gz", from the writers table.
std::string OutputEndings() {
  std::vector<std::string> endings;
  for (const WorldWriter& writer : WorldWriters()) {
    // A writer without an ending has nothing to show in the list, so it is skipped; the message in
    // CheckOutputs tells of names with no ending in words.
    if (!writer.ending.empty()) endings.emplace_back(writer.ending);
  }
  return JoinedList(endings, "or");
}

// The text is a template: kernel names, the largest scale and the endings are put in from the
// tables the code itself uses, so the help follows them. Each placeholder is searched for only
// after the earlier replacements, since those move the positions behind them.
std::string Help() {
  std::string help =
    "Loads the rule table (default \"life.txt\") and the start pattern (default\n"
    "\"1.bmp\") with the program's own loaders, runs N generations without a window,\n"
    "and prints one line on standard output:\n"
    "  generations=N seconds=S rate=R population=P kernel=NAME\n"
    "S is the time of the generations alone, R generations per second, P the live\n"
    "cells of the world rows 1 to 478, NAME the kernel variant that ran. With -o\n"
    "the world after generation N is written as the name's ending asks: ENDINGS\n"
    "(as 'export' writes them); a name with no ending, or .bmp, is a pattern file,\n"
    "61 zero bytes, then rows 0 to 479 exactly as the window would show them. Any\n"
    "other ending is refused before the run.\n"
    "With -o - the pattern file goes to standard output and the line to standard\n"
    "error.\n"
    "--rule also takes a rule string, as 'rule' does (--rule B36/S23). --pattern\n"
    "also takes whatever 'pattern' reads (RLE, plaintext, BMP, PBM, ...,\n"
    "random:DENSITY[:SEED], a census's soup:ID), placed as 'pattern' places it:\n"
    "where the file puts it in Golly's coordinates, else centred, or with its\n"
    "top-left cell at column X of screen row Y with --at X,Y or at Golly's X,Y with\n"
    "--pos X,Y (-320,-239 is column 0 of world row 1). With no --rule, an RLE that\n"
    "names its rule runs under it, and the line ends in rule=RULE.\n"
    "A failed load ends exactly as the program ends: its report ('Runtime error 002\n"
    "at 0002:0001.') on standard output and its status.\n"
    "--kernel picks the generation step: auto (the fastest that can run the table),\n"
    "a family (the fastest of it this processor has) or a variant: %s.\n"
    "\n"
    "Recording (each file is written at the end, whole or not at all):\n"
    "  --stats FILE   CSV: a header 'generation,population', then one line every K\n"
    "                 generations (--every K) from generation 0, and the last\n"
    "                 generation; '-' is standard output\n"
    "  --plot FILE    the population over the generations as a PNG or SVG picture\n"
    "                 (by the name's ending), sampled every K generations, or at\n"
    "                 about 1,000 points without --every; its title names the\n"
    "                 pattern and the rule\n"
    "  --plot-scale linear|log\n"
    "                 the population axis of --plot: even steps (the default), or\n"
    "                 a decade a step for populations that span several\n"
    "  --gif FILE     an animation, a frame every K generations (--every K) from\n"
    "                 generation 0 and the last one, the world rows 1 to 478 white\n"
    "                 on black as the window shows them, --scale S pixels a cell (1\n"
    "                 to MAXSCALE), 25 frames a second; --crop cuts every frame to\n"
    "                 the box of the live cells of all of them, with --margin M\n"
    "                 cells around it, --crop X,Y,W,H to W columns from column X\n"
    "                 and H rows from world row Y\n"
    "\n"
    "On a terminal a progress bar on standard error shows the generation, the rate\n"
    "and the time left. Ctrl+C stops after the current generation: the -o file and\n"
    "the recordings are written as far as the run got, the line tells the\n"
    "generations done, and the exit status is 130.\n"
    "\n"
    "--until-cycle runs until the world rows 1 to 478 first repeat and prints\n"
    "  transient=T period=P population=POP computed=G seconds=S rate=R kernel=NAME\n"
    "T is the first generation whose world comes back, P the smallest number of\n"
    "generations after which it does, POP its population and G the generations\n"
    "the search computed (a small multiple of T + P); -o writes the world of\n"
    "generation T. With -n MAX it gives up on cycles with T + P beyond MAX and then\n"
    "prints 'transient=none period=none max=MAX ...' (status 0). On a torus every\n"
    "world repeats in the end. Ctrl+C stops the search: 'transient=unknown\n"
    "period=unknown ...', status 130, no -o file.\n"
    "\n"
    "examples:\n"
    "  tablife-kit run -n 5000 -o result.bmp && tablife-kit export result.bmp -o result.png\n"
    "  tablife-kit run -n 100000 --every 100 --stats pop.csv --plot pop.svg\n"
    "  tablife-kit run -n 2000 --every 10 --gif soup.gif --scale 2\n"
    "  tablife-kit run --until-cycle -n 10000000\n"
  ;
  // The kernels' line, wrapped as long as the list makes it.
  const size_t start = help.rfind('\n', help.find("%s")) + 1;
  const size_t end = help.find('\n', start);
  std::string line = help.substr(start, end - start);
  line.replace(line.find("%s"), 2, KernelNameList());
  // The line's newline is cut out along with it, so the wrapped text has to bring its own, or the
  // next line would run on.
  help.replace(start, end - start + 1, Wrapped(line, "", 0));
  help.replace(help.find("MAXSCALE"), 8, std::to_string(MaxPngScale));
  const size_t endings = help.find("ENDINGS");
  const size_t endingsLine = help.rfind('\n', endings) + 1;
  // The stretch runs from the placeholder's line to the next blank line, so it takes in the
  // paragraphs on --rule, failed loads and --kernel too, with the kernel names already in place.
  // It is joined into one line and wrapped anew, so line breaks typed inside it do not survive.
  std::string paragraph = help.substr(endingsLine, help.find("\n\n", endings) - endingsLine);
  paragraph.replace(paragraph.find("ENDINGS"), 7, OutputEndings());
  std::string joined;
  for (char c : paragraph) joined += c == '\n' ? ' ' : c;
  help.replace(endingsLine, help.find("\n\n", endings) - endingsLine + 1, Wrapped(joined, "", 0));
  return help;
}

// What the options ask for, checked against each other.
struct RunPlan {
  WorldSource source;
  // Without -n this stands only for --until-cycle, where it is the bound on the search and means
  // practically no limit.
  long long generations = INT64_MAX;
  bool untilCycle = false;
  std::optional<std::string> output, stats, plot, gif;
  long long every = 0;  // 0: a plot alone takes about a thousand points
  int scale = 1;
  GifCrop crop;
  PlotFormat plotFormat = PlotFormat::Png;
  PlotScale plotScale = PlotScale::Linear;
  // CheckOutputs sets it, and Report reads it.
  bool lineToStderr = false;  // a file goes to standard output, the line goes aside

  // The outputs given, each with its option.
  std::vector<std::pair<const char*, std::string>> Outputs() const {
    std::vector<std::pair<const char*, std::string>> outputs;
    // The pairs hold pointers, so the paths are copied only for outputs that were given. The order
    // is fixed and decides which option a message about two outputs names first.
    for (const auto& [option, path] : {std::pair{"-o", &output}, std::pair{"--stats", &stats},
                                       std::pair{"--plot", &plot}, std::pair{"--gif", &gif}}) {
      if (*path) outputs.emplace_back(option, **path);
    }
    return outputs;
  }
};

// Fills the plan and returns a status when the command must end, or nothing when the run may go
// on. Option objects are kept for those whose count() matters: a default value in the plan cannot
// tell whether the user gave the option.
std::optional<int> ParseRun(const Arguments& args, RunPlan* plan) {
  WorldOptions world;
  std::optional<long long> count;
  std::vector<std::string> positional;
  CLI::App app;
  AddWorldOptions(app, &world);
  // Zero is allowed: the world is then loaded and written without a step.
  app.add_option("-n", count)->check(WholeNumber(0, INT64_MAX, "generations", "more generations than a run can count"));
  app.add_option("-o", plan->output);
  app.add_option("--stats", plan->stats);
  app.add_option("--plot", plan->plot);
  app.add_option("--gif", plan->gif);
  std::optional<std::string> plotScale;
  app.add_option("--plot-scale", plotScale);
  CLI::Option* every =
      app.add_option("--every", plan->every)->check(WholeNumber(1, INT64_MAX, "generations between two records"));
  CLI::Option* scale = app.add_option("--scale", plan->scale)->check(WholeNumber(1, MaxPngScale, "pixels a cell"));
  app.add_flag("--until-cycle", plan->untilCycle);
  std::optional<std::string> cropBox;
  // The value is optional. A bare --crop shows in count() alone, while a box also leaves text in
  // cropBox; the checks below tell the two apart that way.
  CLI::Option* crop = app.add_option("--crop", cropBox)->expected(0, 1);
  CLI::Option* margin = app.add_option("--margin", plan->crop.margin)
                            ->check(WholeNumber(0, WorldColumns, "cells around the live ones"));
  if (const auto status = ParseOptions(app, args, RunCommand, &positional)) return status;
  if (!positional.empty()) return Usage("unexpected argument '" + ShownValue(positional[0]) + "'", RunCommand);
  // With --until-cycle the number may be left out, and if given it becomes the search's limit and
  // not a length.
  if (!count && !plan->untilCycle) return Usage("run needs -n N, the number of generations", RunCommand);
  if (count) plan->generations = *count;
  if (const auto status = WorldSourceOf(world, RunCommand, &plan->source)) return status;

  const bool recording = plan->stats || plan->plot || plan->gif;
  // This comes before the checks on --every and --scale, so that their advice to add a recording
  // is not given to a search, which would refuse the recording as well.
  if (plan->untilCycle && (recording || every->count() || scale->count())) {
    return Usage("--until-cycle runs the world more than once to find its cycle; --stats, --plot, --gif, --every "
                 "and --scale record a run of -n N generations",
                 RunCommand);
  }
  if (every->count() && !recording) return Usage("--every sets how often --stats, --plot or --gif record; give one", RunCommand);
  // Only --plot may go without --every, because RunRecorded can pick a step for a picture but not
  // guess how dense a CSV or an animation should be.
  if (!every->count() && (plan->stats || plan->gif)) {
    return Usage(std::string(plan->stats ? "--stats" : "--gif") + " needs --every K, the generations between two records",
                 RunCommand);
  }
  if (scale->count() && !plan->gif) return Usage("--scale sets the pixels a cell of --gif's frames; give --gif", RunCommand);
  if ((crop->count() || margin->count()) && !plan->gif) {
    return Usage(std::string(crop->count() ? "--crop" : "--margin") + " cuts --gif's frames; give --gif", RunCommand);
  }
  // A margin goes only with the bare form: "--crop --margin 2" passes, while "--crop 0,1,20,20
  // --margin 2" is refused, as a given box is taken as it is.
  if (margin->count() && (!crop->count() || (cropBox && !cropBox->empty()))) {
    return Usage("--margin widens the box --crop finds around the live cells; give --crop alone", RunCommand);
  }
  if (cropBox && !cropBox->empty()) {
    CellBox box;
    std::string error;
    if (!ParseCropBox(*cropBox, false, &box, &error)) return Usage(error, RunCommand);
    plan->crop.box = box;
  } else {
    // Stays false without --crop, and then the frames are not cut. At most one of box and live is
    // set.
    plan->crop.live = crop->count() > 0;
  }
  if (plotScale) {
    if (*plotScale == "log") {
      plan->plotScale = PlotScale::Log;
    } else if (*plotScale != "linear") {
      return Usage("--plot-scale " + ShownValue(*plotScale) + ": unknown scale; give linear or log", RunCommand);
    }
    if (!plan->plot) return Usage("--plot-scale sets the axis of --plot; give one", RunCommand);
  }
  // The call both tests the name and stores the format for Record. The test for standard output
  // inside only picks a clearer message, since either way the plot is refused.
  if (plan->plot && !PlotFormatOf(*plan->plot, &plan->plotFormat)) {
    if (IsStandardOutput(*plan->plot)) {
      return Usage("--plot " + ShownValue(*plan->plot) + ": standard output has no name to tell PNG from SVG by",
                   RunCommand);
    }
    return Usage("--plot " + ShownValue(*plan->plot) + ": unknown format; the name must end in .png or .svg",
                 RunCommand);
  }
  // Standard output is let through here, unlike for --plot, because there is only one format and
  // no ending is needed to choose it.
  if (plan->gif && !IsStandardOutput(*plan->gif) && !HasExtension(*plan->gif, ".gif")) {
    return Usage("--gif " + ShownValue(*plan->gif) + ": unknown format; the name must end in .gif", RunCommand);
  }
  return std::nullopt;
}

// Where a name leads when it is written: its symbolic links followed (a
// dangling one too, which the write creates the target of) and the folders
// resolved.
std::filesystem::path ResolvedPath(const std::string& path) {
  namespace fs = std::filesystem;
  // The overloads that take an error code are used throughout, so an unreadable folder does not
  // end the program with an exception.
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  // The limit of 40 ends a ring of links, such as a to b and b to a, which would otherwise be
  // followed forever.
  for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    // A relative target counts from the folder of the link, not from the current one: /tmp/out.png
    // pointing to pics/a.png leads to /tmp/pics/a.png.
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  // weakly_canonical resolves the part of the path that exists and tidies the rest, so the file
  // need not be there yet. If even that fails, the path is only cleaned up as text.
  const fs::path resolved = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : resolved;
}

// Whether two outputs would end in one file: the same file when both exist
// (through any link, symbolic or hard), else the same place.
bool SameOutput(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const bool aExists = ::stat(a.c_str(), &sa) == 0, bExists = ::stat(b.c_str(), &sb) == 0;
  // When just one of them exists they cannot be the same file. When both do, device and inode
  // decide, which also catches two hard links whose paths have nothing in common.
  if (aExists || bExists) return aExists && bExists && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return ResolvedPath(a) == ResolvedPath(b);
}

// Every output place checked before the first generation: at most one on
// standard output, no two in one file, each where a file can be written.
std::optional<int> CheckOutputs(RunPlan* plan) {
  const auto outputs = plan->Outputs();
  int onStdout = 0;
  // Counted before anything else, because two outputs mixed in one stream could not be told apart
  // again.
  for (const auto& [option, path] : outputs) onStdout += IsStandardOutput(path) ? 1 : 0;
  if (onStdout > 1) return Usage("only one of -o, --stats and --gif can go to standard output", RunCommand);
  if (plan->gif && IsStandardOutput(*plan->gif) && ::isatty(STDOUT_FILENO)) {
    return Usage("--gif: a GIF is binary: give a file, or redirect standard output", RunCommand);
  }
  // Report puts the result line on standard error then, so that the file on standard output stays
  // unmixed.
  plan->lineToStderr = onStdout > 0;
  for (size_t i = 0; i < outputs.size(); ++i) {
    // Starting at i + 1 compares each pair once and never an output with itself.
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      const auto& [first, a] = outputs[i];
      const auto& [second, b] = outputs[j];
      // Standard output is no file on disk to compare, and the count above has already limited it
      // to one output.
      if (IsStandardOutput(a) || IsStandardOutput(b) || !SameOutput(a, b)) continue;
      return Usage(std::string(first) + " " + ShownValue(a) + " and " + second + " " + ShownValue(b) +
                       " name the same file; each output needs a file of its own",
                   RunCommand);
    }
  }
  // WriteWorld uses the writer without testing it again, so a name that has none must be stopped
  // here.
  if (plan->output && !WriterForPath(*plan->output)) {
    return Usage("-o " + ShownValue(*plan->output) + ": no format has that ending; -o writes " + OutputEndings() +
                     ", or the pattern file under a name with no ending or .bmp",
                 RunCommand);
  }
  // The places are checked last, after the usage errors, and a bad one ends with ExitOutputFailed.
  // The run may take hours, and this finds a folder that cannot be written before it starts.
  for (const auto& [option, path] : outputs) {
    if (const auto problem = OutputPlaceProblem(path)) {
      Complain(OutputFailure(option, path, *problem));
      return ExitOutputFailed;
    }
  }
  return std::nullopt;
}

std::optional<int> LoadRun(const RunPlan& plan, Engine& engine, std::string* ruleFromPattern) {
  std::string seedNote, error;
  LoadFailure failure;
  const bool loaded = LoadWorld(engine, plan.source, ruleFromPattern, &seedNote, &failure, &error);
  // Shown before the result of the load is looked at, so the note is not lost when the load fails.
  if (!seedNote.empty()) Complain(seedNote);
  if (!loaded) {
    // A failure with a number is one of the program's own load errors and is reported the way the
    // program does, with its status. Number 0 means the reason is in the error text instead.
    if (failure.number != 0) return ReportLoadFailure(failure);
    Complain(error);
    return ExitBadInput;
  }
  return std::nullopt;
}

// The world reached, into -o, by the writer its name asks for; with its rule
// for one that names it.
int WriteWorld(const RunPlan& plan, Engine& engine, const std::string& ruleFromPattern) {
  // The name follows where the table came from: --rule first, then the pattern file that named a
  // rule, then the default. The middle case reads the pattern without a fallback, so
  // ruleFromPattern may be filled only when a pattern was given.
  const std::string tableName = plan.source.rule           ? *plan.source.rule
                                : !ruleFromPattern.empty() ? *plan.source.pattern
                                                           : "life.txt";
  const WorldNotes notes{plan.source.pattern.value_or("1.bmp") + " after the run", {engine.Table(), tableName, ""}, {}};
  const uint8_t* world = PlaneNow(engine);
  std::string data, error;
  // The world is encoded in memory first, and a failed encoding skips the write, so the file is
  // not touched by it. Both steps leave their reason in the same error string.
  if (!WriterForPath(*plan.output)->encode(Plane(world, world + PlaneBytes), ExportRows{}, notes, &data, &error) ||
      !WriteOutput(*plan.output, data, &error)) {
    Complain(OutputFailure("-o", *plan.output, error));
    return ExitOutputFailed;
  }
  return ExitOk;
}

// The line, on standard output unless a file went there; 130 after Ctrl+C.
int Report(const std::string& line, const RunPlan& plan, bool interrupted) {
  int status = ExitOk;
  if (plan.lineToStderr) {
    std::fputs(line.c_str(), stderr);
  } else {
    status = Emit(std::nullopt, line);
  }
  // A failed write outranks the interrupt: 130 is returned only when everything else went well, so
  // a caller that sees it can count on the line having been written.
  return interrupted && status == ExitOk ? ExitInterrupted : status;
}

// With no --rule, the rule an RLE pattern names is the one run; the line says so.
std::string RuleField(const std::string& ruleFromPattern) {
  // The leading space belongs to the field, so it can be appended to a line as it is and adds
  // nothing when no rule came from the pattern.
  return ruleFromPattern.empty() ? "" : " rule=" + ShownValue(ruleFromPattern);
}

// Searches for the cycle, then writes the world and the line from the state the engine is left in.
// Both WriteWorld and PopulationNow read that state, so FindCycle has to leave the engine at
// generation T when it finds a cycle.
int SearchCycle(const RunPlan& plan, Engine& engine, const std::string& ruleFromPattern) {
  const InterruptCatcher interrupt;
  Progress progress(STDERR_FILENO, 0, "searched");
  Stepper stepper(interrupt.Flag(), &progress);
  // The steady clock does not jump when the system time is set, and only the search lies between
  // the two readings, not the load or the write.
  const auto start = std::chrono::steady_clock::now();
  const CycleResult cycle = FindCycle(engine, plan.generations, stepper);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The bar is removed before any line or message is printed, as they may share a terminal.
  progress.Clear();
  // A search too short for the clock to measure gives a rate of 0 instead of a division by zero.
  const double rate = seconds > 0 ? double(cycle.computed) / seconds : 0.0;
  const std::string kernel = engine.ActiveKernel().Name();
  char line[320];
  if (cycle.found) {
    if (plan.output) {
      // Written before the line is made, so a failed -o ends with its own status and no line
      // claims a result.
      if (const int status = WriteWorld(plan, engine, ruleFromPattern); status != ExitOk) return status;
    }
    std::snprintf(line, sizeof line,
                  "transient=%" PRId64 " period=%" PRId64 " population=%" PRId64 " computed=%" PRId64
                  " seconds=%.6f rate=%.1f kernel=%s%s\n",
                  cycle.transient, cycle.period, PopulationNow(engine), cycle.computed, seconds, rate, kernel.c_str(),
                  RuleField(ruleFromPattern).c_str());
  } else if (cycle.interrupted) {
    std::snprintf(line, sizeof line,
                  "transient=unknown period=unknown computed=%" PRId64 " seconds=%.6f rate=%.1f kernel=%s\n",
                  cycle.computed, seconds, rate, kernel.c_str());
  } else {
    // Giving up is a normal result and keeps status 0. Without -n, max shows the largest 64-bit
    // number, 9223372036854775807.
    std::snprintf(line, sizeof line,
                  "transient=none period=none max=%lld computed=%" PRId64 " seconds=%.6f rate=%.1f kernel=%s\n",
                  plan.generations, cycle.computed, seconds, rate, kernel.c_str());
  }
  return Report(line, plan, cycle.interrupted);
}

// What --stats, --plot and --gif gather during the run.
struct Recording {
  PopulationCsv csv;   // every sample, for --stats
  PlotSeries series;   // what the plot can show of them, in bounded memory
  // Null without --gif, which is how the sampling and Record know that there is no animation.
  std::unique_ptr<Animation> animation;
  std::string error;  // the animation's, which stops adding frames
};

// Sets up the hooks, runs the generations and leaves the samples in the recording; writing them is
// Record's work. The module pointer may be null and is used only for --gif, for which Run has
// loaded it.
RunResult RunRecorded(const RunPlan& plan, const RecordModule* drawn, Engine& engine, Recording* recording) {
  const InterruptCatcher interrupt;
  if (plan.gif) recording->animation = drawn->newAnimation(plan.scale, plan.crop);
  RunHooks hooks;
  hooks.stop = interrupt.Flag();
  Progress progress(STDERR_FILENO, plan.generations);
  hooks.progress = &progress;
  if (plan.stats || plan.plot || plan.gif) {
    // The step for a plot alone is a thousandth of the run, rounded up: 2,500 generations give 2 +
    // 1 = 3, so about 834 points. Adding the remainder as 0 or 1 avoids an overflow near the
    // largest count, and max keeps the step at 1 for a run of 0.
    hooks.every = plan.every > 0 ? plan.every
                                 : std::max<long long>(1, plan.generations / 1000 + (plan.generations % 1000 != 0));
    // The hook holds a reference to the plan and the caller's pointer to the recording, so both
    // must outlive the call of RunGenerations below.
    hooks.sample = [&plan, recording](Engine& e) {
      if (plan.stats || plan.plot) {
        // The population is counted once for both the CSV and the plot, and not at all for an
        // animation alone.
        const Sample sample{e.Generation(), PopulationNow(e)};
        if (plan.stats) recording->csv.Add(sample);
        if (plan.plot) recording->series.Add(sample);
      }
      // After the first error no more frames are added, but the run goes on, so the world and the
      // other recordings still come out.
      if (recording->animation && recording->error.empty()) {
        recording->animation->AddFrame(PlaneNow(e), &recording->error);
      }
    };
  }
  RunResult result;
  RunGenerations(engine, plan.generations, hooks, &result);
  progress.Clear();
  return result;
}

// The table's name as `identify` gives it, else its file's.
std::string TableName(const RunPlan& plan, const Engine& engine, const std::string& ruleFromPattern) {
  // The table's content is asked first, so a life.txt that holds a known rule appears in the
  // plot's title under that rule and not under its file name.
  const TableIdentity identity = IdentifyTable(engine.Table());
  if (identity.rule) return *identity.rule;
  return plan.source.rule ? *plan.source.rule : !ruleFromPattern.empty() ? *plan.source.pattern : "life.txt";
}

// Writes each recording; false when one could not be.
bool Record(const RunPlan& plan, const RecordModule* drawn, const Engine& engine, const std::string& ruleFromPattern,
            Recording& recording) {
  bool recorded = true;
  // Writes one recording or complains about it. A failure only clears the flag and does not
  // return, so the recordings after it still get their turn.
  const auto record = [&](const char* option, const std::string& path, bool made, const std::string& data,
                          const std::string& makeError) {
    // A copy, because WriteOutput needs a string it can fill. When the data could not be made, the
    // write is skipped and the maker's own reason is the one shown.
    std::string error = makeError;
    if (!made || !WriteOutput(path, data, &error)) {
      Complain(OutputFailure(option, path, error));
      recorded = false;
    }
  };
  if (plan.stats) record("--stats", *plan.stats, true, recording.csv.Text(), "");
  if (plan.plot) {
    std::string picture, error;
    const PlotLook look{plan.plotScale, ShownValue(plan.source.pattern.value_or("1.bmp")),
                        ShownValue(TableName(plan, engine, ruleFromPattern))};
    const bool made = drawn->encodePlot(recording.series, plan.plotFormat, &picture, &error, look);
    record("--plot", *plan.plot, made, picture, error);
  }
  if (recording.animation) {
    std::string movie;
    // Finish is called only if no frame failed, so the first error is kept and reported as the
    // reason.
    const bool made = recording.error.empty() && recording.animation->Finish(&movie, &recording.error);
    // The note is shown whether or not the file could be made, and before any complaint about it.
    if (!recording.animation->Note().empty()) Complain("note: --gif: " + recording.animation->Note());
    record("--gif", *plan.gif, made, movie, recording.error);
  }
  return recorded;
}

// The order lets cheap failures come first: options, output places and the drawing module are
// settled before the world is loaded and a generation is computed.
int Run(const Arguments& args) {
  RunPlan plan;
  if (const auto status = ParseRun(args, &plan)) return *status;
  if (const auto status = CheckOutputs(&plan)) return *status;
  // Plots and animations are drawn by a module, had before the run.
  const RecordModule* drawn = nullptr;
  // The module is asked for only when something is to be drawn, so a run with just -o or --stats
  // works without it.
  if (plan.plot || plan.gif) {
    std::string error;
    drawn = LoadRecordModule(&error);
    if (drawn == nullptr) {
      Complain(std::string(plan.gif ? "--gif" : "--plot") + " is drawn by a module of the kit, and " + error);
      return ExitOutputFailed;
    }
  }
  Engine engine;
  std::string ruleFromPattern;
  if (const auto status = LoadRun(plan, engine, &ruleFromPattern)) return *status;
  // No recording is lost by leaving here, as ParseRun refuses them together with --until-cycle.
  if (plan.untilCycle) return SearchCycle(plan, engine, ruleFromPattern);

  Recording recording;
  const RunResult result = RunRecorded(plan, drawn, engine, &recording);
  // The world and each recording are written whole or not at all; one that
  // fails keeps none of the others from being written.
  const bool wrote = !plan.output || WriteWorld(plan, engine, ruleFromPattern) == ExitOk;
  // Kept as a statement of its own: joined to the line above with &&, it would be skipped after a
  // failed -o and the recordings would be lost.
  const bool recorded = Record(plan, drawn, engine, ruleFromPattern, recording);
  // Any failed file means no result line and no 130, even after Ctrl+C; the complaints have
  // already named the files.
  if (!wrote || !recorded) return ExitOutputFailed;
  // A pattern or recording on standard output is followed by nothing but itself.
  return Report(ResultLine(result, RuleField(ruleFromPattern)), plan, result.interrupted);
}

}  // namespace

// Two usage lines, because -n means a length in the first form and a limit in the second, and the
// recording options belong to the first only.
const Command RunCommand{
    "run",
    {"run [--rule FILE|RULE] [--pattern FILE] [--at X,Y | --pos X,Y] -n N [-o FILE] [--kernel NAME] "
     "[--stats FILE.csv] [--plot FILE.png|FILE.svg] [--plot-scale linear|log] [--gif FILE.gif] [--every K] "
     "[--scale S] [--crop [X,Y,W,H]] [--margin M]",
     "run [--rule FILE|RULE] [--pattern FILE] [--at X,Y | --pos X,Y] --until-cycle [-n MAX] [-o FILE]"},
    [] {
      return std::string(
          "run N generations headless and report the speed; record the population and an animation; with "
          "--until-cycle, find when the world first comes back");
    },
    Help,
    Run};

}  // namespace tablife::kit
