// A load refused by the program's loaders ends as the program ends: its
// report on standard output ("Runtime error 002 at 0002:0001.") and its
// status. The kit adds one line on standard error that names the file and
// says in plain words what went wrong, for people who do not know the
// report's numbers.
#pragma once

#include <string>

#include "sim/world_source.h"

namespace tablife {

// Writes the program's report of `failure` to standard output and the plain
// words to standard error; the exit status the program ends with for it.
int ReportLoadFailure(const LoadFailure& failure);

// "life.txt: no such file": the plain words for `failure`.
std::string PlainLoadError(const LoadFailure& failure);

}  // namespace tablife
