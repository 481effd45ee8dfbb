// What the run loop needs of the machine: the heap block for the rule table,
// the display's open/select/clear/close, the keyboard, the console, standard
// output and the process exit. The program implements it on Linux with SDL2
// and the terminal; the tests implement it with a fake.
#pragma once

#include <cstdint>
#include <string_view>

#include "run/events.h"

namespace tablife {

// A key as the run loop sees it. `code` is the character code (0 for a
// function or cursor key, whose scan code is in `scan`); `isBreak` marks the
// break combination (SIGINT, Ctrl+Pause/Break in the window).
struct KeyPress {
  uint8_t code = 0;
  uint8_t scan = 0;
  bool isBreak = false;
};

// The display mode the run selects: 640 x 480, 16 colours.
inline constexpr int DisplayMode640x480 = 2;

class Platform {
 public:
  virtual ~Platform() = default;

  // 32,768 bytes for the rule table, or nullptr when the heap cannot supply them.
  virtual uint8_t* ReserveRuleTable() = 0;

  // Opening reports nothing; when no window could be opened, the mode select
  // or the clear writes the line saying so and exits with status 1.
  virtual void OpenDisplay() = 0;
  virtual void SelectDisplayMode(int mode) = 0;
  virtual void ClearDisplay() = 0;
  virtual void CloseDisplay() = 0;

  // Whether a key waits; never waits, removes nothing. Called once between
  // every two generations, so it must cost next to nothing: on a settled
  // world a generation takes a few nanoseconds, and a call through the
  // platform's table would cost half as much again. So the poll itself is
  // one relaxed load of the event flags here, and the platform is asked only
  // when a flag is up. That is also the one moment between two generations
  // when the world is whole, so the Linux platform hands the window its
  // frames from there (a copy, when the window has asked for one).
  bool KeyWaiting() {
    if (!EventsPending()) [[likely]]
      return false;
    return HandleEvents();
  }
  // KeyWaiting's first half: whether a flag is up, for a loop that keeps
  // what it has to do before HandleEvents (counting its generations) until
  // then.
  static bool EventsPending() { return pendingEvents.load(std::memory_order_relaxed) != 0; }
  // A flag of pendingEvents is up: serve it; whether a key waits.
  virtual bool HandleEvents() = 0;
  // One key, waiting for it if none waits.
  virtual KeyPress FetchKey() = 0;

  // The console: the controlling terminal, or standard output without one.
  virtual void WriteConsole(std::string_view text) = 0;
  // Standard output: the failure report, which follows a redirection.
  virtual void WriteStandardOutput(std::string_view text) = 0;

  // Ends the process with the low 8 bits of `status`, restoring the terminal.
  [[noreturn]] virtual void Exit(int status) = 0;
};

}  // namespace tablife
