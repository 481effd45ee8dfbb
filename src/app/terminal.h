// The controlling terminal: single keys without Enter for the run, the
// console text, and its old mode back on every way out.
#pragma once

#include <string>
#include <string_view>

#include "run/platform.h"

namespace tablife::terminal {

// Opens /dev/tty; without one, keys come from the window alone. Installs the
// handlers: every signal whose default action ends the process puts the
// terminal back first and then takes that action (the crash signals on a
// stack of their own, so that a stack overflow still restores it); SIGINT
// raises the break; SIGTSTP puts the terminal back and stops; SIGCONT takes
// the terminal again when the job is in the foreground. A signal ignored when
// the process started stays ignored.
void Open();

// From now on the break restarts the call it interrupts: the generations run,
// and the run loop sees the break after the current one.
void BreakAfterGeneration();

// In the foreground only: non-canonical, no echo, signals kept; typeahead is
// kept. A job in the background neither reads nor changes the terminal.
void EnterKeyMode();
// Back to the mode found when key mode began, if the job is in the
// foreground. Async-signal-safe; safe to call twice.
void Restore();

// Starts a thread that raises KeyPending once a byte waits on the terminal
// while the job is in the foreground; it reads nothing, so the key stays
// queued until ReadKey. False, with why, when the thread cannot start.
bool WatchForKey(std::string* why);

// For a load that nothing watches: from now on the break ends the process at
// once, as the other fatal signals do (the terminal put back, then the
// signal's own end), so that a load that blocks can still be broken.
void BreakEndsTheProcess();

// One key from the terminal if one waits and the job is in the foreground: a
// byte, or a whole escape sequence of a cursor or function key (code 0).
// False when nothing waits.
bool ReadKey(KeyPress& key);
// Discards keys typed but not read. Async-signal-safe.
void DropWaitingKeys();

// Whether there is a controlling terminal for the console.
bool Present();
// Console text to the terminal; false, with errno, when it fails.
// Async-signal-safe.
bool Write(std::string_view text);

}  // namespace tablife::terminal
