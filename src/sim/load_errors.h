// A load with the program's loaders ends as the program ends: its report on
// standard output ("Runtime error 002 at 0002:0001.") and its status. The kit
// adds one line on standard error that names the file and says in plain
// words what went wrong, for people who do not know the report's numbers.
#pragma once

#include <string>

#include "io/io_check.h"

namespace tablife {

// Makes the program's failure stop also say, on standard error, which file
// failed and why; the kit's main does it once.
void ReportLoadErrorsPlainly();

// The files the next loads read, for that line.
void NameFilesInLoadErrors(const std::string& rulePath, const std::string& patternPath);

// "life.txt: no such file" for a stop with `number` at `place`.
std::string PlainLoadError(int number, ErrorPlace place, const std::string& rulePath, const std::string& patternPath);

}  // namespace tablife
