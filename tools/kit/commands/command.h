// What every command of tablife-kit shares: the command table's row, how a
// command parses its options (CLI11) and how it talks to people: messages
// on standard error, output through the program's output files, exit status.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "patterns/export.h"
#include "patterns/placement.h"
#include "sim/headless_run.h"
#include "sim/world_source.h"

namespace tablife::kit {

inline constexpr int ExitOk = 0;
inline constexpr int ExitOutputFailed = 1;
inline constexpr int ExitBadInput = 2;

// The arguments after the command's name, as given.
using Arguments = std::vector<std::string>;

// One row of the command table (tools/kit/main.cpp): the main help, the
// command's own --help and the dispatch all come from it.
struct Command {
  std::string_view name;
  std::vector<std::string_view> synopses;  // after "tablife-kit ", one per form
  std::string (*summary)();                // a line or two for the main help
  std::string (*help)();                   // what --help says after the usage lines
  int (*run)(const Arguments& args);
};

extern const Command RuleCommand;
extern const Command PatternCommand;
extern const Command ExportCommand;
extern const Command IdentifyCommand;
extern const Command RunCommand;
extern const Command ViewCommand;
extern const Command CensusCommand;

// "usage: tablife-kit ..." for `command`, its synopses wrapped at 80 columns.
std::string UsageLines(const Command& command);
// `text` wrapped at 80 columns, at spaces outside brackets: the first line
// after `first`, the others indented by `indent` spaces.
std::string Wrapped(std::string_view text, std::string_view first, size_t indent);
// "  LABEL" padded to `column` (or on a line of its own when longer), for
// Wrapped's `first`.
std::string Listed(std::string_view label, size_t column);
// "a, b and c" (or "or" for `last`).
std::string JoinedList(const std::vector<std::string>& items, std::string_view last);

// "tablife-kit: MESSAGE" on standard error.
void Complain(const std::string& message);
// A usage error: the message and where to read more; ExitBadInput.
int Usage(const std::string& message, const Command& command);
// Writes to `path` ("-" is standard output), or to standard output when there
// is none; a failure is reported, naming the file: ExitOk or ExitOutputFailed.
int Emit(const std::optional<std::string>& path, std::string_view data);

// Parses `args` against the options declared on `app` (which this sets up:
// -h/--help, "--name=VALUE", "--" and the last of a repeated option win),
// collecting the other arguments into `positional`. The status to end with
// (the help written, or a usage error in the kit's words), or none to go on.
std::optional<int> ParseOptions(CLI::App& app, const Arguments& args, const Command& command,
                                std::vector<std::string>* positional);

// A check for an option's value: a whole number (digits only) from `min` to
// `max`; `counts` says what it counts in the message ("generations").
// `tooMany`, when given, words a number beyond `max` ("more generations than
// a run can count").
CLI::Validator WholeNumber(long long min, long long max, std::string counts, std::string tooMany = "");
// A kernel name, as --kernel takes it.
CLI::Validator KernelName();

// Whether `text` is a whole number, an optional '-' and digits, and its value;
// one beyond long long stays beyond whatever range it is checked against.
bool ParseInteger(const std::string& text, long long* value);

// --at X,Y: column X and screen row Y of a pattern's top-left cell, within the
// world rows (all 480 rows with placement->allowHalo); false with the message
// when malformed or outside. `haloOption`, when there is one, is named as what
// opens the halo rows.
bool ParseAtOption(const std::string& at, Placement* placement, std::string* message,
                   const char* haloOption = nullptr);

// --pos X,Y: Golly's coordinates of a pattern's top-left cell (-320,-239 is
// column 0 of world row 1), within the world rows (all 480 with
// placement->allowHalo); as ParseAtOption, and placement->golly set.
bool ParsePosOption(const std::string& pos, Placement* placement, std::string* message,
                    const char* haloOption = nullptr);
// How --at and --pos place a pattern, and where it goes without them: for
// the help of pattern, run and view.
std::string PlacementHelp();

// Why an output of a long run could not be written, told before the run rather
// than after it: a folder that does not exist or takes no new file, a directory
// in the file's place. The write itself has the last word.
std::optional<std::string> OutputPlaceProblem(const std::string& path);
// The one wording of an output that cannot be written, before or after the
// work: "--stats s.csv: cannot be written: REASON". `writeError` is what the
// output files said ("cannot write s.csv: REASON"), or the reason itself.
std::string OutputFailure(std::string_view option, const std::string& path, const std::string& writeError);

// The world options run and view share: --rule, --pattern, --at, --pos,
// --kernel.
struct WorldOptions {
  std::optional<std::string> rule, pattern, at, pos;
  std::string kernel = "auto";
};
void AddWorldOptions(CLI::App& app, WorldOptions* options);
// Where the world comes from, as they say; none, or the status of a usage error.
std::optional<int> WorldSourceOf(const WorldOptions& options, const Command& command, WorldSource* source);

// The line run and view end with.
std::string ResultLine(const RunResult& result, const std::string& extra);

}  // namespace tablife::kit
