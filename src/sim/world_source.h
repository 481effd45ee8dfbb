// Where the world of `run` and `view` comes from: a rule table file or a rule
// string, a pattern file or any pattern `pattern` reads, placed as `pattern`
// places it. The defaults are the program's own, life.txt and 1.bmp of the
// current folder, read with the program's loaders.
#pragma once

#include <optional>
#include <string>

#include "core/engine.h"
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
  std::optional<Placement> placement;  // --at, for an imported pattern
  std::string kernel = "auto";
};

// Fills `engine` (rule table, kernel, grid and plane at generation 0) from
// `source`, in the program's order: the table, the kernel, the pattern. The
// program's loaders end the process on a failed load, with the program's
// report and status (and the file named in plain words). False, with `error`,
// for anything else: a rule that is neither a file nor a rule, a pattern that
// cannot be imported or placed, a kernel that cannot run the table.
// `ruleFromPattern` receives the rule string an imported pattern named when
// it was the one used.
bool LoadWorld(Engine& engine, const WorldSource& source, std::string* ruleFromPattern, std::string* error);

}  // namespace tablife
