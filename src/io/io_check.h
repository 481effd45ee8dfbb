// The failure stop shared by every file operation: a failed operation leaves
// its error number in pendingIoError, CheckIo follows it, and a nonzero number
// ends the run through ErrorStop. The host (program, tests) decides how a stop
// ends the process; the report's form is fixed here. A library caller that
// must go on (the kit) loads through CheckIoInto instead, which hands the
// number and place back.
#pragma once

#include <cstdint>
#include <string>

namespace tablife {

// Where a check sits: subsystem and check number, reported as SSSS:OOOO.
struct ErrorPlace {
  uint16_t segment;
  uint16_t offset;
  friend bool operator==(const ErrorPlace&, const ErrorPlace&) = default;
};

// The places of every check, stable from release to release (the README lists
// them).
namespace place {
inline constexpr ErrorPlace RuleTableHeap{0x0001, 0x0001};
inline constexpr ErrorPlace ConsoleCount{0x0001, 0x0002};
inline constexpr ErrorPlace RuleFileOpen{0x0002, 0x0001};
inline constexpr ErrorPlace RuleFileRecord{0x0002, 0x0002};
inline constexpr ErrorPlace RuleFileClose{0x0002, 0x0003};
inline constexpr ErrorPlace PatternFileOpen{0x0003, 0x0001};
inline constexpr ErrorPlace PatternFileSkip{0x0003, 0x0002};
inline constexpr ErrorPlace PatternFileRead{0x0003, 0x0003};
inline constexpr ErrorPlace PatternFileClose{0x0003, 0x0004};
}  // namespace place

// Every error number a check reports. The ones of a failed open, read or
// close follow the system's errno (ErrorNumberFromErrno); a device's are 150
// plus the code the device reports.
inline constexpr int ErrorFileNotFound = 2;
inline constexpr int ErrorPathNotFound = 3;
inline constexpr int ErrorTooManyOpenFiles = 4;
inline constexpr int ErrorAccessDenied = 5;
inline constexpr int ErrorInvalidHandle = 6;
inline constexpr int ErrorOutOfMemory = 8;
inline constexpr int ErrorPatternEnded = 100;   // the pattern file ends early
inline constexpr int ErrorInvalidNumber = 106;  // a rule table record is no number
inline constexpr int ErrorDeviceNotReady = 152;
inline constexpr int ErrorDeviceFailure = 162;  // a hardware or other failure
inline constexpr int ErrorHeap = 203;           // no heap for the rule table

extern uint16_t pendingIoError;

// Ends the run; must not return. The program writes the report to standard
// output and exits with the number; tests throw.
using ErrorStopHandler = void (*)(int number, ErrorPlace place);
void SetErrorStopHandler(ErrorStopHandler handler);

[[noreturn]] void ErrorStop(int number, ErrorPlace place);
// Stops with pendingIoError when it is set, clearing it.
void CheckIo(ErrorPlace place);

// What a load that reports instead of stopping found: the number the stop
// would have had (0: none) and the check's place.
struct IoFailure {
  int number = 0;
  ErrorPlace place{};
};

// CheckIo for such a load: false, with `failure`, when an error is pending,
// clearing it.
bool CheckIoInto(ErrorPlace place, IoFailure* failure);

// "Runtime error 002 at 0002:0001." and CR LF.
std::string FormatRuntimeError(int number, ErrorPlace place);

// The error number for an errno value of a failed open, read or close.
uint16_t ErrorNumberFromErrno(int err);

}  // namespace tablife
