#include "display/sdl_display.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "core/world.h"
#include "display/window_opening.h"
#include "picture/draw.h"
#include "run/events.h"

#include <SDL.h>

namespace tablife::display {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Width = 640;
constexpr int Height = 480;
constexpr auto FramePeriod = std::chrono::microseconds(16667);
constexpr auto TitlePeriod = std::chrono::milliseconds(250);

struct Shared {
  std::mutex mutex;
  std::condition_variable frameServed;
  uint8_t frame[PlaneBytes] = {};
  int64_t frameGeneration = 0;
  uint64_t frameSerial = 0;
  std::deque<KeyPress> keys;
  bool stop = false;
};

// Never destroyed: an exit() from inside a library must not pull it from
// under the display thread.
Shared& shared = *new Shared;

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
  } else if (SetBackOversize(window, e)) {
    // Handled before the next frame is drawn at that size.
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

struct View {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
};

bool CreateView(View& v, std::string& reason) {
  // SIGINT is the break, the program's to handle.
  if (!OpenWindow({.title = "tablife", .width = Width, .height = Height, .fitScreen = true}, &v.window, reason))
    return false;
  // SDL's software renderer, no vsync (it blocks ~16 ms). Its frame buffer
  // follows the window size as this thread knows it, so a size set back
  // before the next frame never reaches it; a GL driver sizes its buffers
  // by asking the server, and one frame at a size of 32767 x 32767
  // overflows its X request. Nor does it load a GL driver, which refused
  // address space (ulimit -v) hangs or aborts rather than failing. A
  // 640 x 480 picture scaled by a whole factor is little work.
  v.renderer = SDL_CreateRenderer(v.window, -1, SDL_RENDERER_SOFTWARE);
  if (v.renderer) {
    SDL_RenderSetLogicalSize(v.renderer, Width, Height);
    SDL_RenderSetIntegerScale(v.renderer, SDL_TRUE);
    v.texture = SDL_CreateTexture(v.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, Width, Height);
  }
  if (!v.texture) {
    reason = SDL_GetError();
    if (v.renderer) SDL_DestroyRenderer(v.renderer);
    SDL_DestroyWindow(v.window);
    SDL_Quit();
    return false;
  }
  return true;
}

void DrawFrame(View& v, const uint8_t* plane) {
  void* pixels;
  int pitch;
  if (SDL_LockTexture(v.texture, nullptr, &pixels, &pitch) != 0) return;
  picture::DrawPlane(plane, static_cast<uint32_t*>(pixels), pitch);
  SDL_UnlockTexture(v.texture);
}

void Present(View& v) {
  SDL_SetRenderDrawColor(v.renderer, 0, 0, 0, 255);
  SDL_RenderClear(v.renderer);
  SDL_RenderCopy(v.renderer, v.texture, nullptr, nullptr);
  SDL_RenderPresent(v.renderer);
}

void RunDisplay() {
  PrepareDisplayThread();

  View v;
  std::string reason;
  const bool ok = CreateView(v, reason);
  if (ok) {
    static const uint8_t black[PlaneBytes] = {};
    DrawFrame(v, black);
    Present(v);
  }
  // Abandoned, the process is ending: SDL is left as it is.
  if (!WindowOpened(ok, reason)) return;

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
  WindowFinished();
}

}  // namespace

bool Open(std::string& reason, LostHandler lost) {
  // The run ends at its first generation; the window no longer matters.
  return StartWindowThread(RunDisplay, lost, reason,
                           [] { return (pendingEvents.load(std::memory_order_relaxed) & BreakPending) != 0; });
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
  // Neither SDL nor X is called from here: the thread sees `stop` within a
  // frame period, and a server that does not answer holds only that thread.
  EndWindowThread([] {
    {
      std::lock_guard lock(shared.mutex);
      shared.stop = true;
    }
    shared.frameServed.notify_one();
  });
}

}  // namespace tablife::display
