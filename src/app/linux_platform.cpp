#include "app/linux_platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "app/detached_thread.h"
#include "app/terminal.h"
#include "run/events.h"
#include "core/world.h"
#include "core/display_plane.h"
#include "io/io_check.h"
#include "io/write_all.h"
#include "display/sdl_display.h"

namespace tablife {


namespace {

// Standard output was closed when the process started: it holds /dev/null
// now, and what is written there is lost, as a write to a closed handle is.
bool standardOutputClosed = false;

bool WriteStandardOutputText(std::string_view text) {
  if (standardOutputClosed) {
    errno = EBADF;
    return false;
  }
  std::fflush(stdout);
  return WriteAll(STDOUT_FILENO, text);
}

// The console: the terminal, or standard output without one.
bool WriteConsoleText(std::string_view text) {
  return terminal::Present() ? terminal::Write(text) : WriteStandardOutputText(text);
}

// Until the generations run, the break ends the program at once: a load may
// block for ever (a FIFO nobody writes, a terminal) or never end (/dev/zero),
// and no generation comes to end after. A watcher thread sees the break, from
// SIGINT or from the window, and ends the program whatever the main thread is
// doing. Exactly one way out wins: the watcher's, or the main thread's (its
// first poll between two generations, or its exit during the load).
// Scoped, so that inside the platform "Loading" stays the event flag.
enum class Phase { Loading, Running, Ending, Breaking };
std::atomic<Phase> phase{Phase::Loading};

// The main thread leaves the load for `next`; if the break has won already,
// it waits for the watcher to end the process.
void LeaveLoading(Phase next) {
  Phase expected = Phase::Loading;
  if (phase.compare_exchange_strong(expected, next) || expected != Phase::Breaking) return;
  for (;;) ::pause();
}

constexpr auto LoadingLookPeriod = std::chrono::milliseconds(10);

bool WatchTheLoad(std::string* why) {
  return StartDetached("load watcher", [] {
    ::pthread_setname_np(::pthread_self(), "load watcher");  // for a look from outside
    while (phase.load() == Phase::Loading) {
      if (pendingEvents.load() & BreakPending) {
        Phase expected = Phase::Loading;
        if (!phase.compare_exchange_strong(expected, Phase::Breaking)) return;
        // As the run loop's break: other keys dropped, ^C, no count.
        terminal::DropWaitingKeys();
        WriteConsoleText("^C\r\n");
        terminal::Restore();
        ::_exit(255);
      }
      std::this_thread::sleep_for(LoadingLookPeriod);
    }
  }, why);
}

class Linux final : public Platform {
 public:
  // A thread that cannot start (too little address space for its stack)
  // ends the run where a display thread that cannot start ends it: the files
  // load as usual, and the display is not opened.
  Linux() {
    terminal::Open();
    pendingEvents.fetch_or(Loading);
    if (!WatchTheLoad(&threadFailure_)) terminal::BreakEndsTheProcess();
    // Keys typed while the files load already count, one by one.
    terminal::EnterKeyMode();
    std::string why;
    if (!terminal::WatchForKey(&why) && threadFailure_.empty()) threadFailure_ = why;
  }

  uint8_t* ReserveRuleTable() override { return new (std::nothrow) uint8_t[RuleTableSize]; }

  void OpenDisplay() override {
    if (!threadFailure_.empty()) {
      failure_ = threadFailure_;
      return;
    }
    open_ = display::Open(failure_, DisplayLost);
  }

  void SelectDisplayMode(int) override { RequireOpen(); }

  void ClearDisplay() override {
    RequireOpen();
    std::memset(DisplayPlane, 0, PlaneBytes);
  }

  void CloseDisplay() override {
    display::Close();
    open_ = false;
  }

  bool HandleEvents() override {
    const uint32_t events = pendingEvents.load(std::memory_order_relaxed);
    if (events & Loading) [[unlikely]] {
      // The first poll: the generations run, and the break waits for the
      // end of the current one from now on.
      LeaveLoading(Phase::Running);
      pendingEvents.fetch_and(~uint32_t{Loading});
      terminal::BreakAfterGeneration();
    }
    if (events & FrameWanted) display::ServeFrame(PublishedDisplayPlane(), generationCount);
    return events & (KeyPending | BreakPending);
  }

  KeyPress FetchKey() override {
    for (;;) {
      KeyPress key;
      if (pendingEvents.load() & BreakPending) {
        // The break takes every other waiting key with it.
        while (display::PopKey(key)) {
        }
        terminal::DropWaitingKeys();
        return KeyPress{0, 0, true};
      }
      if (display::PopKey(key) || terminal::ReadKey(key)) return key;
      if (pendingEvents.load() & FrameWanted) display::ServeFrame(DisplayPlane, generationCount);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // A console text that cannot be written leaves its error for the check
  // behind the count: a count nobody can read is a failure, not a success.
  void WriteConsole(std::string_view text) override {
    LeaveLoading(Phase::Ending);
    if (!WriteConsoleText(text) && pendingIoError == 0) pendingIoError = ErrorNumberFromErrno(errno);
  }

  // The failure report; when standard output refuses it too, it goes to
  // standard error.
  void WriteStandardOutput(std::string_view text) override {
    LeaveLoading(Phase::Ending);
    if (!WriteStandardOutputText(text)) WriteAll(STDERR_FILENO, text);
  }

  [[noreturn]] void Exit(int status) override {
    LeaveLoading(Phase::Ending);
    terminal::Restore();
    std::fflush(nullptr);
    // _exit: the display thread may still hold SDL; nothing else needs
    // tearing down, and a stop leaves the window as it is until the end.
    ::_exit(status & 0xFF);
  }

 private:
  // With no window the run cannot go on: one line, status 1.
  void RequireOpen() {
    if (open_) return;
    WriteConsole("Graphics not initialized: " + failure_ + "\r\n");
    Exit(1);
  }

  // The window went away under the run (called on the display thread): one
  // line, status 7.
  [[noreturn]] static void DisplayLost(const std::string& reason) {
    auto& self = static_cast<Linux&>(LinuxPlatform());
    self.WriteConsole("Display lost: " + reason + "\r\n");
    self.Exit(7);
  }

  bool open_ = false;
  std::string failure_ = "the display was not opened";
  std::string threadFailure_;  // why a thread of ours did not start
};

}  // namespace

void OpenStandardHandles() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, since those below are open.
    if (::open("/dev/null", O_RDWR) != fd) continue;
    if (fd == STDOUT_FILENO) standardOutputClosed = true;
  }
}

Platform& LinuxPlatform() {
  static Linux platform;
  return platform;
}

}  // namespace tablife
