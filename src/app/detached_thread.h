// A thread that lives until the process ends, started so that a failure to
// start it (no address space for its stack under `ulimit -v`, no memory, too
// many threads) is a reason the run can report rather than an exception that
// ends the process by SIGABRT.
#pragma once

#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace tablife {

// Starts `body` on a detached thread; false, with why ("cannot start the key
// watcher thread: Resource temporarily unavailable"), when it cannot start.
template <typename Body>
bool StartDetached(const char* name, Body&& body, std::string* why) {
  try {
    std::thread(std::forward<Body>(body)).detach();
    return true;
  } catch (const std::system_error& e) {
    *why = std::string("cannot start the ") + name + " thread: " + e.code().message();
  } catch (const std::bad_alloc&) {
    *why = std::string("cannot start the ") + name + " thread: out of memory";
  }
  return false;
}

}  // namespace tablife
