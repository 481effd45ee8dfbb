#include "display/window_opening.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace tablife::display {

namespace {

using Clock = std::chrono::steady_clock;

// How often the wait for the window looks at `stopWaiting`.
constexpr auto StopLookPeriod = std::chrono::milliseconds(10);
// The goodbye to the X server takes milliseconds when the server answers.
constexpr auto CloseTimeout = std::chrono::seconds(2);

// Opening: a thread waits for the window (or has stopped waiting, the window
// no longer mattering). Running: a loss goes to the lost handler. Closing:
// the run is over, and whatever the server does no longer matters.
// Abandoned: the window did not open in time and nobody waits for it.
enum class Stage { Opening, Running, Closing, Abandoned };

struct Life {
  std::mutex mutex;
  std::condition_variable changed;  // opened or finished
  Stage stage = Stage::Opening;
  bool started = false;
  bool opened = false;      // the display thread has said how the opening went
  std::string openFailure;  // empty when the window is open
  bool finished = false;    // the display thread is done with SDL
  WindowLostHandler lost;
};

// Never destroyed: an exit() from inside a library must not pull it from
// under the display thread.
Life& life = *new Life;

// The X window of ours, for telling its errors from others'.
std::atomic<unsigned long> ourWindow{0};

// The window is gone. While the run goes on, the lost handler hears of it;
// before the window opened, the opening failed; after the run, nothing waits
// for the window. Xlib must not get control back (its default is exit(),
// which would run static destructors under the other threads), so this
// thread stops here for good.
[[noreturn]] void Lost(const std::string& reason) {
  Stage stage;
  {
    std::lock_guard lock(life.mutex);
    stage = life.stage;
    if (stage == Stage::Opening && !life.opened) {
      life.opened = true;
      life.openFailure = reason;
    }
    life.finished = true;
  }
  life.changed.notify_all();
  if (stage == Stage::Running && life.lost) life.lost(reason);
  for (;;) ::pause();
}

bool IsRunning() {
  std::lock_guard lock(life.mutex);
  return life.stage == Stage::Running;
}

// The connection to the server broke: the server ended, or a client such as
// xkill had it close ours. An I/O error handler must not return.
int OnXConnectionLost(Display* display) {
  const int err = errno;
  std::string reason = std::string("the connection to X server ") + XDisplayString(display) + " broke";
  if (err == 0 || err == EPIPE || err == ECONNRESET || err == EAGAIN) {
    reason += " (the server ended or closed it)";
  } else {
    reason += ": " + std::generic_category().message(err);
  }
  Lost(reason);
}

// A failed request. On our window, BadWindow or BadDrawable means another
// client destroyed it; any other failure costs a frame at most (SDL may still
// send its wake-up to a window being destroyed at the end), and SDL watches
// the requests it expects to fail with handlers of its own.
int OnXError(Display* display, XErrorEvent* error) {
  const unsigned long window = ourWindow.load();
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && window != 0 &&
      error->resourceid == window && IsRunning()) {
    char text[160];
    XGetErrorText(display, error->error_code, text, sizeof text);
    Lost(std::string("the window was destroyed: ") + text);
  }
  return 0;
}

// Xlib's locale set-up, among others, does not check its allocations: with
// the address space all but used up (ulimit -v), opening the display crashes
// instead of failing. Opening it takes about 10 MB; this much must be free.
constexpr size_t OpeningRoom = size_t{16} << 20;

bool RoomToOpen() {
  void* room = ::mmap(nullptr, OpeningRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  ::munmap(room, OpeningRoom);
  return true;
}

// EMFILE or ENFILE when `count` more descriptors cannot be had now, else 0.
int DescriptorShortage(int count) {
  int err = 0;
  std::array<int, 4> fds;
  fds.fill(-1);
  for (int i = 0; i < count && i < int(fds.size()); ++i) {
    fds[i] = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);  // 0 is always open: a closed one is held by /dev/null
    if (fds[i] < 0) {
      err = errno;
      break;
    }
  }
  for (const int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
  return err == EMFILE || err == ENFILE ? err : 0;
}

// Why SDL's X11 driver did not start when DISPLAY names a server: SDL's
// fallback hides it. The driver holds two connections, so the probe asks for
// as many. Empty when both open.
std::string X11Failure() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return "";
  Display* held[2] = {};
  std::string failure;
  for (Display*& display : held) {
    errno = 0;
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      // errno after a failed open is whatever Xlib's last call left (a read
      // that would block, often), not always why: with descriptors short, a
      // connection fails at its socket or at a pipe it needs, so a shortage
      // that stands now is the reason.
      int err = errno;
      if (const int shortage = DescriptorShortage(2)) err = shortage;
      failure = std::string("cannot open display ") + name;
      if (err != 0) failure += ": " + std::generic_category().message(err);
      break;
    }
  }
  for (Display* display : held) {
    if (display != nullptr) XCloseDisplay(display);
  }
  return failure;
}

// How many times `width` x `height` fits the screen with room for a window
// manager's frame, a whole number; 1 when the screen's size is not known.
int ScreenScale(int width, int height) {
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) return 1;
  return std::max(1, std::min({(desktop.w - 64) / width, (desktop.h - 96) / height, MaxSide / width}));
}

bool StartVideo(bool signalsClose, std::string& reason) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, signalsClose ? "0" : "1");
  // The picture is drawn in software into an X shared-memory image. Else SDL
  // would put even the software renderer's frames through GL, which sizes
  // its buffers by asking the server (one frame at 32767 x 32767 overflows
  // its X request) and which, refused address space (ulimit -v), hangs or
  // aborts rather than failing.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!RoomToOpen()) {
    reason = "too little address space left to open the window (ulimit -v)";
    return false;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    reason = SDL_GetError();
    if (const std::string x11 = X11Failure(); !x11.empty()) reason = x11;
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy") ||
                 !std::strcmp(driver, "evdev")) &&
      !(asked && std::strstr(asked, driver))) {
    // SDL falls back to a driver that shows nothing when no display server
    // answers; a window nobody can see is no window.
    SDL_Quit();
    reason = X11Failure();
    if (reason.empty()) reason = std::string("no display server found (SDL could only start its ") + driver + " driver)";
    return false;
  }
  return true;
}

}  // namespace

bool StartWindowThread(void (*body)(), WindowLostHandler lost, std::string& reason,
                       const std::function<bool()>& stopWaiting, int openSeconds) {
  life.lost = std::move(lost);
  try {
    // Detached: nothing ever waits for it unboundedly.
    std::thread(body).detach();
  } catch (const std::system_error& e) {
    reason = std::string("cannot start the display thread: ") + e.what();
    return false;
  } catch (const std::bad_alloc&) {
    reason = "cannot start the display thread: out of memory";
    return false;
  }
  std::unique_lock lock(life.mutex);
  life.started = true;
  const auto deadline = Clock::now() + std::chrono::seconds(openSeconds);
  while (!life.opened) {
    if (stopWaiting && stopWaiting()) return true;
    if (Clock::now() >= deadline) {
      life.stage = Stage::Abandoned;
      reason = "no window within " + std::to_string(openSeconds) + " seconds";
      return false;
    }
    life.changed.wait_for(lock, StopLookPeriod);
  }
  reason = life.openFailure;
  return reason.empty();
}

void PrepareDisplayThread() {
  // A write to a connection the server has closed must fail rather than kill
  // the process: Xlib then reports the broken connection.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  // Before SDL opens the display; SDL's own error handler passes what it does
  // not expect on to ours.
  XSetIOErrorHandler(OnXConnectionLost);
  XSetErrorHandler(OnXError);
}

bool OpenWindow(const WindowRequest& request, SDL_Window** window, std::string& reason) {
  if (!StartVideo(request.signalsClose, reason)) return false;
  const int scale = request.fitScreen ? ScreenScale(request.width, request.height) : 1;
  *window = SDL_CreateWindow(request.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             std::min(request.width * scale, MaxSide), std::min(request.height * scale, MaxSide),
                             SDL_WINDOW_RESIZABLE);
  if (*window == nullptr) {
    reason = SDL_GetError();
    SDL_Quit();
    return false;
  }
  SDL_SetWindowMaximumSize(*window, MaxSide, MaxSide);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(*window, &info) && info.subsystem == SDL_SYSWM_X11) ourWindow = info.info.x11.window;
  return true;
}

bool SetBackOversize(SDL_Window* window, const SDL_Event& event) {
  if (event.type != SDL_WINDOWEVENT || event.window.event != SDL_WINDOWEVENT_SIZE_CHANGED ||
      (event.window.data1 <= MaxSide && event.window.data2 <= MaxSide))
    return false;
  SDL_SetWindowSize(window, std::min(event.window.data1, MaxSide), std::min(event.window.data2, MaxSide));
  return true;
}

bool WindowOpened(bool ok, const std::string& reason) {
  bool wanted;
  {
    std::lock_guard lock(life.mutex);
    wanted = life.stage == Stage::Opening;
    if (wanted) {
      life.opened = true;
      life.openFailure = ok ? "" : reason.empty() ? "unknown SDL error" : reason;
      if (ok) life.stage = Stage::Running;
    }
    if (!ok) life.finished = true;
  }
  life.changed.notify_all();
  return ok && wanted;
}

void WindowFinished() {
  {
    std::lock_guard lock(life.mutex);
    life.finished = true;
  }
  life.changed.notify_all();
}

void EndWindowThread(const std::function<void()>& askToStop) {
  std::unique_lock lock(life.mutex);
  if (!life.started) return;
  if (life.stage == Stage::Running) life.stage = Stage::Closing;
  lock.unlock();
  askToStop();
  lock.lock();
  life.changed.wait_for(lock, CloseTimeout, [] { return life.finished; });
}

}  // namespace tablife::display
