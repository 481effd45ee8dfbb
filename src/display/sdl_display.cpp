#include "display/sdl_display.h"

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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "run/events.h"
#include "core/world.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
// Xlib names an event type KeyPress; here it is the run loop's key.
#undef KeyPress

namespace tablife::display {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Width = 640;
constexpr int Height = 480;
// Larger than any screen. A window sized past it, by another client (the
// window manager hint binds only a window manager), is set back: a frame
// buffer of 32767 x 32767 pixels is 4 GB, more than one X request carries.
constexpr int MaxSide = 8192;
constexpr auto FramePeriod = std::chrono::microseconds(16667);
constexpr auto TitlePeriod = std::chrono::milliseconds(250);
// A window opens in well under a second; one that has not opened after this
// is waiting for a display server that does not answer.
constexpr int OpenTimeoutSeconds = 5;
// How often the wait for the window looks for the break.
constexpr auto BreakLookPeriod = std::chrono::milliseconds(10);
// The goodbye to the X server takes milliseconds when the server answers.
constexpr auto CloseTimeout = std::chrono::seconds(2);
constexpr uint32_t White = 0xFFFFFFFFu;
constexpr uint32_t Black = 0xFF000000u;

// Opening: the main thread waits for the window (or has stopped waiting at
// the break). Running: a loss ends the process. Closing: the run is over, and
// whatever the server does no longer matters. Abandoned: the window did not
// open in time and the process is ending without it.
enum class Stage { Opening, Running, Closing, Abandoned };

struct Shared {
  std::mutex mutex;
  std::condition_variable frameServed;
  std::condition_variable changed;  // opened or finished
  uint8_t frame[PlaneBytes] = {};
  int64_t frameGeneration = 0;
  uint64_t frameSerial = 0;
  std::deque<KeyPress> keys;
  bool stop = false;
  Stage stage = Stage::Opening;
  bool started = false;
  bool opened = false;      // the display thread has said how the opening went
  std::string openFailure;  // empty when the window is open
  bool finished = false;    // the display thread is done with SDL
};

// Never destroyed: an exit() from inside a library must not pull it from
// under the display thread.
Shared& shared = *new Shared;

LostHandler lostHandler = nullptr;
// The X window of ours, for telling its errors from others'.
std::atomic<unsigned long> ourWindow{0};

// The project's key codes from SDL's: the character a key gives, or 0 with a
// scan code for keys that give none.
KeyPress TranslateKey(const SDL_Keysym& sym) {
  KeyPress key;
  key.scan = static_cast<uint8_t>(sym.scancode & 0xFF);
  const SDL_Keycode k = sym.sym;
  const bool ctrl = sym.mod & KMOD_CTRL;
  const bool shift = sym.mod & KMOD_SHIFT;
  if (k >= 'a' && k <= 'z') {
    key.code = static_cast<uint8_t>(ctrl ? k - 'a' + 1 : shift != bool(sym.mod & KMOD_CAPS) ? k - 32 : k);
  } else if (k >= 0x20 && k < 0x7F) {
    key.code = static_cast<uint8_t>(k);
  } else {
    switch (k) {
      case SDLK_RETURN: case SDLK_KP_ENTER: key.code = 13; break;
      case SDLK_ESCAPE: key.code = 27; break;
      case SDLK_BACKSPACE: key.code = 8; break;
      case SDLK_TAB: key.code = 9; break;
      default: key.code = 0; break;
    }
  }
  return key;
}

bool IsModifier(SDL_Keycode k) {
  switch (k) {
    case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LALT:
    case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK: case SDLK_MODE: case SDLK_APPLICATION:
      return true;
    default:
      return false;
  }
}

void QueueKey(const KeyPress& key) {
  {
    std::lock_guard lock(shared.mutex);
    shared.keys.push_back(key);
  }
  pendingEvents.fetch_or(KeyPending | (key.isBreak ? BreakPending : 0u), std::memory_order_relaxed);
}

void HandleEvent(SDL_Window* window, const SDL_Event& e) {
  if (e.type == SDL_QUIT ||
      (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
    QueueKey(KeyPress{0, 0, false});  // closing the window ends the run like a key
  } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
             (e.window.data1 > MaxSide || e.window.data2 > MaxSide)) {
    // Handled before the next frame is drawn at that size.
    SDL_SetWindowSize(window, std::min(e.window.data1, MaxSide), std::min(e.window.data2, MaxSide));
  } else if (e.type == SDL_KEYDOWN && !IsModifier(e.key.keysym.sym)) {
    KeyPress key = TranslateKey(e.key.keysym);
    const bool ctrl = e.key.keysym.mod & KMOD_CTRL;
    // Ctrl+Pause arrives as Pause or, on X11, as Break (SDL's Cancel).
    if (ctrl && (e.key.keysym.sym == SDLK_PAUSE || e.key.keysym.sym == SDLK_CANCEL ||
                 e.key.keysym.scancode == SDL_SCANCODE_PAUSE)) {
      key.isBreak = true;
    }
    QueueKey(key);
  }
}

// The window is gone. While the run goes on, the platform ends the process;
// before the window opened, the opening failed; after the run, nothing waits
// for the window. Xlib must not get control back (its default is exit(),
// which would run static destructors under the main thread), so this thread
// stops here for good.
[[noreturn]] void Lost(const std::string& reason) {
  Stage stage;
  {
    std::lock_guard lock(shared.mutex);
    stage = shared.stage;
    if (stage == Stage::Opening && !shared.opened) {
      shared.opened = true;
      shared.openFailure = reason;
    }
    shared.finished = true;
  }
  shared.changed.notify_all();
  if (stage == Stage::Running && lostHandler) lostHandler(reason);
  for (;;) ::pause();
}

bool IsRunning() {
  std::lock_guard lock(shared.mutex);
  return shared.stage == Stage::Running;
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
// client destroyed it; any other failure costs a frame at most, and SDL
// watches the requests it expects to fail with handlers of its own.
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

// Each plane byte as eight pixels.
std::array<std::array<uint32_t, 8>, 256> MakeExpansion() {
  std::array<std::array<uint32_t, 8>, 256> table{};
  for (int b = 0; b < 256; ++b)
    for (int j = 0; j < 8; ++j) table[b][j] = (b >> (7 - j)) & 1 ? White : Black;
  return table;
}

struct View {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
};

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

bool CreateView(View& v, std::string& reason) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT is the break, ours to handle
  // The picture is drawn in software into an X shared-memory image; see
  // below. Else SDL would put even the software renderer's frames through GL.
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
  int scale = 1;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
    scale = std::max(1, std::min({(desktop.w - 64) / Width, (desktop.h - 96) / Height, MaxSide / Width}));
  }
  v.window = SDL_CreateWindow("tablife", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width * scale,
                              Height * scale, SDL_WINDOW_RESIZABLE);
  if (v.window) {
    SDL_SetWindowMaximumSize(v.window, MaxSide, MaxSide);
    // SDL's software renderer, no vsync (it blocks ~16 ms). Its frame buffer
    // follows the window size as this thread knows it, so a size set back
    // before the next frame never reaches it; a GL driver sizes its buffers
    // by asking the server, and one frame at a size of 32767 x 32767
    // overflows its X request. Nor does it load a GL driver, which refused
    // address space (ulimit -v) hangs or aborts rather than failing. A
    // 640 x 480 picture scaled by a whole factor is little work.
    v.renderer = SDL_CreateRenderer(v.window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (v.renderer) {
    SDL_RenderSetLogicalSize(v.renderer, Width, Height);
    SDL_RenderSetIntegerScale(v.renderer, SDL_TRUE);
    v.texture = SDL_CreateTexture(v.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, Width, Height);
  }
  if (!v.texture) {
    reason = SDL_GetError();
    if (v.renderer) SDL_DestroyRenderer(v.renderer);
    if (v.window) SDL_DestroyWindow(v.window);
    SDL_Quit();
    return false;
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(v.window, &info) && info.subsystem == SDL_SYSWM_X11) ourWindow = info.info.x11.window;
  return true;
}

void DrawFrame(View& v, const uint8_t* plane) {
  static const auto expansion = MakeExpansion();
  void* pixels;
  int pitch;
  if (SDL_LockTexture(v.texture, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < Height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
    for (int b = 0; b < RowBytes; ++b) std::memcpy(row + 8 * b, expansion[plane[y * RowBytes + b]].data(), 32);
  }
  SDL_UnlockTexture(v.texture);
}

void Present(View& v) {
  SDL_SetRenderDrawColor(v.renderer, 0, 0, 0, 255);
  SDL_RenderClear(v.renderer);
  SDL_RenderCopy(v.renderer, v.texture, nullptr, nullptr);
  SDL_RenderPresent(v.renderer);
}

// The thread has said how the opening went; false when nobody waits for the
// window any more.
bool ReportOpened(bool ok, const std::string& reason) {
  bool wanted;
  {
    std::lock_guard lock(shared.mutex);
    wanted = shared.stage == Stage::Opening;
    if (wanted) {
      shared.opened = true;
      shared.openFailure = ok ? "" : reason.empty() ? "unknown SDL error" : reason;
      if (ok) shared.stage = Stage::Running;
    }
    if (!ok) shared.finished = true;
  }
  shared.changed.notify_all();
  return ok && wanted;
}

void RunDisplay() {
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

  View v;
  std::string reason;
  const bool ok = CreateView(v, reason);
  if (ok) {
    static const uint8_t black[PlaneBytes] = {};
    DrawFrame(v, black);
    Present(v);
  }
  // Abandoned, the process is ending: SDL is left as it is.
  if (!ReportOpened(ok, reason)) return;

  static uint8_t frame[PlaneBytes];
  uint64_t drawnSerial = 0;
  int64_t titleGeneration = 0;
  auto titleTime = Clock::now();
  auto nextFrame = Clock::now() + FramePeriod;
  for (;;) {
    // Until the next frame is due, handle events as they come.
    for (;;) {
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextFrame - Clock::now()).count();
      SDL_Event e;
      if (wait <= 0 || !SDL_WaitEventTimeout(&e, static_cast<int>(wait))) break;
      HandleEvent(v.window, e);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(v.window, e);
    nextFrame = std::max(nextFrame + FramePeriod, Clock::now());

    // Ask the run loop for the plane; it copies it between two generations.
    // The lock is held only for copies, so the loop never waits for a draw.
    pendingEvents.fetch_or(FrameWanted, std::memory_order_relaxed);
    int64_t generation = -1;
    {
      std::unique_lock lock(shared.mutex);
      shared.frameServed.wait_until(lock, nextFrame, [&] { return shared.stop || shared.frameSerial != drawnSerial; });
      if (shared.stop) break;
      if (shared.frameSerial != drawnSerial) {
        drawnSerial = shared.frameSerial;
        generation = shared.frameGeneration;
        std::memcpy(frame, shared.frame, PlaneBytes);
      }
    }
    if (generation >= 0) DrawFrame(v, frame);
    Present(v);

    const auto now = Clock::now();
    if (generation >= 0 && now - titleTime >= TitlePeriod) {
      const double seconds = std::chrono::duration<double>(now - titleTime).count();
      char title[128];
      std::snprintf(title, sizeof title, "tablife - generation %lld - %.0f generations/s",
                    static_cast<long long>(generation), double(generation - titleGeneration) / seconds);
      SDL_SetWindowTitle(v.window, title);
      titleGeneration = generation;
      titleTime = now;
    }
    std::lock_guard lock(shared.mutex);
    if (shared.stop) break;
  }
  SDL_DestroyTexture(v.texture);
  SDL_DestroyRenderer(v.renderer);
  SDL_DestroyWindow(v.window);
  SDL_Quit();
  {
    std::lock_guard lock(shared.mutex);
    shared.finished = true;
  }
  shared.changed.notify_all();
}

}  // namespace

bool Open(std::string& reason, LostHandler lost) {
  lostHandler = lost;
  try {
    // Detached: nothing ever waits for it unboundedly.
    std::thread(RunDisplay).detach();
  } catch (const std::system_error& e) {
    reason = std::string("cannot start the display thread: ") + e.what();
    return false;
  } catch (const std::bad_alloc&) {
    reason = "cannot start the display thread: out of memory";
    return false;
  }
  std::unique_lock lock(shared.mutex);
  shared.started = true;
  const auto deadline = Clock::now() + std::chrono::seconds(OpenTimeoutSeconds);
  while (!shared.opened) {
    // The run ends at its first generation; the window no longer matters.
    if (pendingEvents.load(std::memory_order_relaxed) & BreakPending) return true;
    if (Clock::now() >= deadline) {
      shared.stage = Stage::Abandoned;
      reason = "no window within " + std::to_string(OpenTimeoutSeconds) + " seconds";
      return false;
    }
    shared.changed.wait_for(lock, BreakLookPeriod);
  }
  reason = shared.openFailure;
  return reason.empty();
}

void ServeFrame(const uint8_t* plane, int64_t generation) {
  pendingEvents.fetch_and(~uint32_t{FrameWanted}, std::memory_order_relaxed);
  {
    std::lock_guard lock(shared.mutex);
    std::memcpy(shared.frame, plane, PlaneBytes);
    shared.frameGeneration = generation;
    ++shared.frameSerial;
  }
  shared.frameServed.notify_one();
}

bool PopKey(KeyPress& key) {
  std::lock_guard lock(shared.mutex);
  if (shared.keys.empty()) return false;
  key = shared.keys.front();
  shared.keys.pop_front();
  return true;
}

void Close() {
  std::unique_lock lock(shared.mutex);
  if (!shared.started) return;
  shared.stop = true;
  if (shared.stage == Stage::Running) shared.stage = Stage::Closing;
  // Neither SDL nor X is called from here: the thread sees `stop` within a
  // frame period, and a server that does not answer holds only that thread.
  shared.frameServed.notify_one();
  shared.changed.wait_for(lock, CloseTimeout, [] { return shared.finished; });
}

}  // namespace tablife::display
