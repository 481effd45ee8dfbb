// Where the world of `run` and `view` comes from: a rule table file or a rule
// string, a pattern file or any pattern `pattern` reads, placed as `pattern`
// places it. The defaults are the program's own, life.txt and 1.bmp of the
// current folder, read with the program's loaders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/engine.h"
#include "io/io_check.h"
#include "patterns/placement.h"

namespace tablife {

struct WorldSource {
  // A rule table file, or, when no file has that name, a rule string as
  // `rule` takes it. None: the rule an imported pattern names (an RLE's
  // header), else life.txt.
  std::optional<std::string> rule;
  // A pattern file (read as the program reads 1.bmp) or any format `pattern`
  // reads; none: 1.bmp.
  std::optional<std::string> pattern;
  std::optional<Placement> placement;  // --at or --pos, for an imported pattern
  std::string kernel = "auto";
};

// A load that one of the program's loaders refused: the number and place of
// the program's report, and the file it was reading.
struct LoadFailure {
  int number = 0;
  ErrorPlace place{};
  std::string path;
};

// Fills `engine` (rule table, kernel, grid and plane at generation 0) from
// `source`, in the program's order: the table, the kernel, the pattern.
// False with `failure->number` set when one of the program's loaders refused
// its file (what the program would report; sim/load_errors.h reports it as
// the program does). False with `error` for anything else: a rule that is
// neither a file nor a rule, a pattern that cannot be imported or placed, a
// kernel that cannot run the table. Nothing is printed. `ruleFromPattern`
// receives the rule string an imported pattern named when it was the one
// used; `seedNote` how to make again a random soup whose seed was drawn
// ("random soup with seed 42 (random:0.3:42 makes it again)"), and it is
// set even when the load then fails; for an imported pattern that its file
// placed outside Golly's grid, and which was centred instead, the note that
// says so ("note: NAME: ..."); else "".
bool LoadWorld(Engine& engine, const WorldSource& source, std::string* ruleFromPattern, std::string* seedNote,
               LoadFailure* failure, std::string* error);

// A rule table file read as the program reads life.txt into `table`
// (RuleTableSize entries); false, with `failure`, when the loader refused it.
bool LoadRuleTableFile(const std::string& path, uint8_t* table, LoadFailure* failure);

}  // namespace tablife
