// Every byte of a buffer to a file descriptor: write(2) may take less than it
// is given (a pipe, a terminal, a signal), so the rest is written again.
#pragma once

#include <string_view>

namespace tablife {

// False when a write fails; errno then says why. Async-signal-safe.
bool WriteAll(int fd, std::string_view data);

}  // namespace tablife
