#include "display/sdl_display.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "run/events.h"
#include "core/world.h"

namespace tablife::display {

namespace {

constexpr int Width = 640;
constexpr int Height = 480;
constexpr auto FramePeriod = std::chrono::microseconds(16667);
constexpr auto TitlePeriod = std::chrono::milliseconds(250);
constexpr uint32_t White = 0xFFFFFFFFu;
constexpr uint32_t Black = 0xFF000000u;

struct Shared {
  std::mutex mutex;
  std::condition_variable frameServed;
  uint8_t frame[PlaneBytes] = {};
  int64_t frameGeneration = 0;
  uint64_t frameSerial = 0;
  std::deque<KeyPress> keys;
  bool stop = false;
};

Shared shared;
// Never destroyed: an exit() from inside SDL or Xlib must not meet a joinable
// thread's destructor.
std::thread& displayThread = *new std::thread;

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

void HandleEvent(const SDL_Event& e) {
  if (e.type == SDL_QUIT ||
      (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
    QueueKey(KeyPress{0, 0, false});  // closing the window ends the run like a key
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

// Each plane byte as eight pixels.
std::array<std::array<uint32_t, 8>, 256> MakeExpansion() {
  std::array<std::array<uint32_t, 8>, 256> table{};
  for (int b = 0; b < 256; ++b)
    for (int j = 0; j < 8; ++j) table[b][j] = (b >> (7 - j)) & 1 ? White : Black;
  return table;
}

struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
};

bool CreateWindow(Window& w, std::string& reason) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT is the break, ours to handle
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    reason = SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy") ||
                 !std::strcmp(driver, "evdev")) &&
      !(asked && std::strstr(asked, driver))) {
    // SDL falls back to a driver that shows nothing when no display server
    // answers; a window nobody can see is no window.
    reason = std::string("no display server found (SDL could only start its ") + driver + " driver)";
    SDL_Quit();
    return false;
  }
  int scale = 1;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
    scale = std::max(1, std::min((desktop.w - 64) / Width, (desktop.h - 96) / Height));
  }
  w.window = SDL_CreateWindow("tablife", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width * scale,
                              Height * scale, SDL_WINDOW_RESIZABLE);
  if (w.window) w.renderer = SDL_CreateRenderer(w.window, -1, 0);  // no vsync: it blocks ~16 ms
  if (w.renderer) {
    SDL_RenderSetLogicalSize(w.renderer, Width, Height);
    SDL_RenderSetIntegerScale(w.renderer, SDL_TRUE);
    w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, Width, Height);
  }
  if (!w.texture) {
    reason = SDL_GetError();
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
    SDL_Quit();
    return false;
  }
  return true;
}

void DrawFrame(Window& w, const uint8_t* plane) {
  static const auto expansion = MakeExpansion();
  void* pixels;
  int pitch;
  if (SDL_LockTexture(w.texture, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < Height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
    for (int b = 0; b < RowBytes; ++b) std::memcpy(row + 8 * b, expansion[plane[y * RowBytes + b]].data(), 32);
  }
  SDL_UnlockTexture(w.texture);
}

void Present(Window& w) {
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderClear(w.renderer);
  SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
  SDL_RenderPresent(w.renderer);
}

void RunDisplay(std::promise<std::string> opened) {
  Window w;
  std::string reason;
  if (!CreateWindow(w, reason)) {
    opened.set_value(reason.empty() ? "unknown SDL error" : reason);
    return;
  }
  {
    static const uint8_t black[PlaneBytes] = {};
    DrawFrame(w, black);
    Present(w);
  }
  opened.set_value("");

  using Clock = std::chrono::steady_clock;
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
      HandleEvent(e);
      if (e.type == SDL_USEREVENT) break;  // Close wants us
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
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
    if (generation >= 0) DrawFrame(w, frame);
    Present(w);

    const auto now = Clock::now();
    if (generation >= 0 && now - titleTime >= TitlePeriod) {
      const double seconds = std::chrono::duration<double>(now - titleTime).count();
      char title[128];
      std::snprintf(title, sizeof title, "tablife - generation %lld - %.0f generations/s",
                    static_cast<long long>(generation), double(generation - titleGeneration) / seconds);
      SDL_SetWindowTitle(w.window, title);
      titleGeneration = generation;
      titleTime = now;
    }
    std::lock_guard lock(shared.mutex);
    if (shared.stop) break;
  }
  SDL_DestroyTexture(w.texture);
  SDL_DestroyRenderer(w.renderer);
  SDL_DestroyWindow(w.window);
  SDL_Quit();
}

}  // namespace

bool Open(std::string& reason) {
  std::promise<std::string> opened;
  auto result = opened.get_future();
  displayThread = std::thread(RunDisplay, std::move(opened));
  reason = result.get();
  if (reason.empty()) return true;
  displayThread.join();
  return false;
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
  if (!displayThread.joinable()) return;
  {
    std::lock_guard lock(shared.mutex);
    shared.stop = true;
  }
  shared.frameServed.notify_one();
  // Wakes the thread from its wait for events at once.
  SDL_Event wake = {};
  wake.type = SDL_USEREVENT;
  SDL_PushEvent(&wake);
  displayThread.join();
}

}  // namespace tablife::display
