// The controlling terminal: single keys without Enter for the run, the
// console text, and its old mode back on every way out.
#pragma once

#include <string_view>

#include "run/platform.h"

namespace tablife::terminal {

// Opens /dev/tty; without one, keys come from the window alone and console
// text goes to standard output. Installs the handlers that restore the
// terminal on SIGTERM, SIGHUP, SIGTSTP and crash signals, and the one that
// turns SIGINT into the break.
void Open();

// Non-canonical, no echo, signals kept; typeahead is kept.
void EnterKeyMode();
// Back to the mode found at Open. Async-signal-safe; safe to call twice.
void Restore();

// Starts a thread that raises KeyPending once a byte waits on the terminal;
// it reads nothing, so the key stays queued until ReadKey.
void WatchForKey();

// One key from the terminal if one waits: a byte, or a whole escape sequence
// of a cursor or function key (code 0). False when nothing waits.
bool ReadKey(KeyPress& key);
// Discards keys typed but not read.
void DropWaitingKeys();

// Console text: to the terminal, or to standard output when there is none.
void WriteConsole(std::string_view text);

}  // namespace tablife::terminal
