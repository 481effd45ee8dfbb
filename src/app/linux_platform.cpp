#include "app/linux_platform.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "run/events.h"
#include "app/terminal.h"
#include "core/world.h"
#include "core/display_plane.h"
#include "io/write_all.h"
#include "display/sdl_display.h"

namespace tablife {


namespace {

class Linux final : public Platform {
 public:
  Linux() {
    terminal::Open();
    // Keys typed while the files load already count, one by one.
    terminal::EnterKeyMode();
    terminal::WatchForKey();
  }

  uint8_t* ReserveRuleTable() override { return new (std::nothrow) uint8_t[RuleTableSize]; }

  void OpenDisplay() override { open_ = display::Open(failure_); }

  void SelectDisplayMode(int) override { RequireOpen(); }

  void ClearDisplay() override {
    RequireOpen();
    std::memset(DisplayPlane, 0, PlaneBytes);
  }

  void CloseDisplay() override {
    display::Close();
    open_ = false;
  }

  bool KeyWaiting() override {
    const uint32_t events = pendingEvents.load(std::memory_order_relaxed);
    if (events == 0) [[likely]]
      return false;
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

  void WriteConsole(std::string_view text) override { terminal::WriteConsole(text); }

  void WriteStandardOutput(std::string_view text) override {
    std::fflush(stdout);
    WriteAll(STDOUT_FILENO, text);
  }

  [[noreturn]] void Exit(int status) override {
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

  bool open_ = false;
  std::string failure_ = "the display was not opened";
};

}  // namespace

Platform& LinuxPlatform() {
  static Linux platform;
  return platform;
}

}  // namespace tablife
