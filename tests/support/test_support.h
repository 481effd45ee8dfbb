// Helpers for tests that drive the loaders and the failure stop in-process:
// a stop handler that throws instead of ending the process.
#pragma once

#include <gtest/gtest.h>
#include <grp.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "io/io_check.h"

namespace tablife::test {

// What ErrorStop was called with.
struct Stop {
  int number;
  ErrorPlace place;
  friend bool operator==(const Stop& a, const Stop& b) {
    return a.number == b.number && a.place.segment == b.place.segment && a.place.offset == b.place.offset;
  }
  friend void PrintTo(const Stop& s, std::ostream* os) {
    const std::string report = FormatRuntimeError(s.number, s.place);
    *os << report.substr(0, report.size() - 2);  // without the line end
  }
};

// Turns every ErrorStop into a thrown Stop for the lifetime of the object.
class ThrowingErrorStop {
 public:
  ThrowingErrorStop() {
    SetErrorStopHandler([](int number, ErrorPlace place) { throw Stop{number, place}; });
  }
  ~ThrowingErrorStop() { SetErrorStopHandler(nullptr); }
  ThrowingErrorStop(const ThrowingErrorStop&) = delete;
  ThrowingErrorStop& operator=(const ThrowingErrorStop&) = delete;
};

// Runs `f`; the stop it ended in, or nothing when it returned.
template <typename F>
std::optional<Stop> StopOf(F&& f) {
  ThrowingErrorStop handler;
  try {
    f();
  } catch (const Stop& s) {
    return s;
  }
  return std::nullopt;
}

// For a death-test child that must meet file permissions: when running as
// root, which permissions do not bind, become the unprivileged "nobody".
inline bool DropPrivileges() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

// Exit codes of such a child that are no error number of the system.
inline constexpr int NoReadOnlyFile = 90;  // could not make the file unwritable
inline constexpr int WrongContent = 91;    // loaded, but not what the file says

}  // namespace tablife::test
