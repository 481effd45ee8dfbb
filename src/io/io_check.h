// The failure stop shared by every file operation: a failed operation leaves
// its error number in pendingIoError, CheckIo follows it, and a nonzero number
// ends the run through ErrorStop. The host (program, kit, tests) decides how a
// stop ends the process; the report's form is fixed here.
#pragma once

#include <cstdint>
#include <string>

namespace tablife {

// Where a check sits: subsystem and check number, reported as SSSS:OOOO.
struct ErrorPlace {
  uint16_t segment;
  uint16_t offset;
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

// Error numbers of the system's own.
inline constexpr int ErrorHeap = 203;
inline constexpr int ErrorPatternEnded = 100;
inline constexpr int ErrorInvalidNumber = 106;

extern uint16_t pendingIoError;

// Ends the run; must not return. The program writes the report to standard
// output and exits with the number; tests throw.
using ErrorStopHandler = void (*)(int number, ErrorPlace place);
void SetErrorStopHandler(ErrorStopHandler handler);

[[noreturn]] void ErrorStop(int number, ErrorPlace place);
// Stops with pendingIoError when it is set, clearing it.
void CheckIo(ErrorPlace place);

// "Runtime error 002 at 0002:0001." and CR LF.
std::string FormatRuntimeError(int number, ErrorPlace place);

// The error number for an errno value of a failed open, read or close.
uint16_t ErrorNumberFromErrno(int err);

}  // namespace tablife
