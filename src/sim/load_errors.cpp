/*
 * Turns a failed load's error number and place into words and an exit status. ReportLoadFailure
 * prints the runtime error on standard output, then the line from PlainLoadError on standard
 * error; both work from the same LoadFailure, so the two reports agree on the number.
 */
#include "sim/load_errors.h"

#include <cstdio>

#include "io/pattern_file.h"
#include "io/shown_value.h"

namespace tablife {

namespace {

std::string Reason(int number, ErrorPlace place) {
  switch (number) {
    case ErrorFileNotFound: return "no such file";
    case ErrorPathNotFound:
      return "the path leads nowhere (a folder on it is missing or is no folder, a name is too long, or symbolic "
             "links loop)";
    case ErrorTooManyOpenFiles: return "too many files are open";
    case ErrorAccessDenied: return "access denied (no permission, a read-only or busy file, or a folder)";
    case ErrorInvalidHandle: return "the file handle is invalid";
    case ErrorOutOfMemory: return "out of memory";
    case ErrorPatternEnded:
      return "the file ends before the " + std::to_string(PatternFileBytes) + " bytes of a pattern file (" +
             std::to_string(PatternSkipBytes) + " bytes, then 480 rows of 80)";
    case ErrorInvalidNumber:
      return "a record is not a number (decimal from -2147483647 to 2147483647, or hexadecimal after '$')";
    case ErrorDeviceNotReady: return "the device is not ready";
    // The one number whose words depend on the place: a failure at either file's close is told
    // apart from a failed read.
    case ErrorDeviceFailure: {
      const bool closing = place == place::RuleFileClose || place == place::PatternFileClose;
      return closing ? "closing it failed (a hardware or other error)" : "a read failed (a hardware or other error)";
    }
    case ErrorHeap: return "the heap cannot supply the rule table's 32,768 bytes";
    default: return "error " + std::to_string(number);
  }
}

}  // namespace

// A failure without a path gives the reason alone, with no leading colon.
std::string PlainLoadError(const LoadFailure& failure) {
  const std::string reason = Reason(failure.number, failure.place);
  return failure.path.empty() ? reason : ShownPath(failure.path) + ": " + reason;
}

int ReportLoadFailure(const LoadFailure& failure) {
  // The program's report, exactly, then the plain words.
  std::fputs(FormatRuntimeError(failure.number, failure.place).c_str(), stdout);
  // Standard output may be buffered; flushing it keeps the report ahead of the plain words when
  // both streams share a terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "tablife-kit: %s\n", PlainLoadError(failure).c_str());
  // An exit status holds eight bits: 258 would end as 2.
  return failure.number & 0xFF;  // as the program's stop ends it
}

}  // namespace tablife
