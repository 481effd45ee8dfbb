#include "sim/load_errors.h"

#include <cstdio>
#include <cstdlib>

#include "io/pattern_file.h"

namespace tablife {

namespace {

std::string ruleFile = "life.txt";
std::string patternFile = "1.bmp";

std::string Reason(int number, ErrorPlace place) {
  switch (number) {
    case 2: return "no such file";
    case 3: return "the path leads nowhere (a folder on it is missing or is no folder, a name is too long, or "
                   "symbolic links loop)";
    case 4: return "too many files are open";
    case 5: return "access denied (no permission, a read-only or busy file, or a folder)";
    case 6: return "the file handle is invalid";
    case 8: return "out of memory";
    case ErrorPatternEnded:
      return "the file ends before the " + std::to_string(PatternFileBytes) + " bytes of a pattern file (" +
             std::to_string(PatternSkipBytes) + " bytes, then 480 rows of 80)";
    case ErrorInvalidNumber:
      return "a record is not a number (decimal from -2147483647 to 2147483647, or hexadecimal after '$')";
    case 152: return "the device is not ready";
    case 162: {
      const bool closing = (place.segment == place::RuleFileClose.segment && place.offset == place::RuleFileClose.offset) ||
                           (place.segment == place::PatternFileClose.segment &&
                            place.offset == place::PatternFileClose.offset);
      return closing ? "closing it failed (a hardware or other error)" : "a read failed (a hardware or other error)";
    }
    case ErrorHeap: return "the heap cannot supply the rule table's 32,768 bytes";
    default: return "error " + std::to_string(number);
  }
}

void Stop(int number, ErrorPlace place) {
  // The program's report, exactly, then the plain words.
  std::fputs(FormatRuntimeError(number, place).c_str(), stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "tablife-kit: %s\n", PlainLoadError(number, place, ruleFile, patternFile).c_str());
  std::exit(number & 0xFF);
}

}  // namespace

std::string PlainLoadError(int number, ErrorPlace place, const std::string& rulePath, const std::string& patternPath) {
  const std::string reason = Reason(number, place);
  if (place.segment == place::RuleFileOpen.segment) return rulePath + ": " + reason;
  if (place.segment == place::PatternFileOpen.segment) return patternPath + ": " + reason;
  return reason;
}

void ReportLoadErrorsPlainly() { SetErrorStopHandler(Stop); }

void NameFilesInLoadErrors(const std::string& rulePath, const std::string& patternPath) {
  ruleFile = rulePath;
  patternFile = patternPath;
}

}  // namespace tablife
