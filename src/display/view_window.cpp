#include "display/view_window.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "core/world.h"
#include "display/window_opening.h"
#include "picture/colours.h"
#include "picture/draw.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace tablife::display {

namespace {

// How long the display thread waits for the window's events before it looks
// for something new to show: a quarter of a frame at 60 a second. The other
// thread never wakes it through SDL, whose wake-up is an X request: on a
// broken connection that request would take the other thread down with it.
constexpr int TurnMilliseconds = 4;
// Rows of pixels drawn between two looks for the end: a window of MaxSide
// across takes a while to draw, and the end waits for the display thread.
constexpr int BandRows = 256;
// The status line's and the help's type: DejaVu Sans Mono, found through
// fontconfig, at this many pixels.
constexpr int FontPixels = 12;
constexpr const char* FontName = "DejaVu Sans Mono:style=Book";

struct Shared {
  std::mutex mutex;
  std::condition_variable eventArrived;
  std::deque<WindowEvent> events;
  uint8_t plane[PlaneBytes] = {};
  picture::CellHistory ages;  // when not empty, the colours by age of `plane`
  picture::Viewport view;
  Overlay overlay;
  uint64_t shownSerial = 0;
  std::string clipboard;
  uint64_t clipboardSerial = 0;
  std::string title;
  uint64_t titleSerial = 0;
  int width = 0, height = 0;
  bool stop = false;
};

// Never destroyed: the display thread may outlive the run (a server that
// stopped answering, a lost connection) and still look at it.
Shared& shared = *new Shared;
const char* openingTitle = "";

bool Stopping() {
  std::lock_guard lock(shared.mutex);
  return shared.stop;
}

// `plane` (or, when not empty, `ages`) as `view` shows it into pixels, band
// by band; false when the end came first.
bool DrawBands(const uint8_t* plane, const picture::CellHistory& ages, const picture::Viewport& view,
               SDL_Surface* surface, int rows) {
  for (int y = 0; y < rows; y += BandRows) {
    if (Stopping()) return false;
    picture::Viewport band = view;
    band.Pan(0, y);
    auto* pixels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch));
    const int bandRows = std::min(BandRows, rows - y);
    if (ages.Empty())
      picture::DrawView(plane, band, pixels, surface->w, bandRows, surface->pitch);
    else
      picture::DrawView(ages, band, pixels, surface->w, bandRows, surface->pitch);
  }
  return true;
}

void Queue(WindowEvent event) {
  {
    std::lock_guard lock(shared.mutex);
    shared.events.push_back(std::move(event));
  }
  shared.eventArrived.notify_one();
}

WindowEvent EventOf(WindowEvent::Kind kind) {
  WindowEvent event;
  event.kind = kind;
  return event;
}

int KeyOf(const SDL_Keysym& sym) {
  switch (sym.sym) {
    case SDLK_ESCAPE: return KeyEscape;
    case SDLK_LEFT: return KeyLeft;
    case SDLK_RIGHT: return KeyRight;
    case SDLK_UP: return KeyUp;
    case SDLK_DOWN: return KeyDown;
    case SDLK_KP_PLUS: return '+';
    case SDLK_KP_MINUS: return '-';
    case SDLK_F1: return KeyF1;
    case SDLK_BACKSPACE: return KeyBackspace;
    case SDLK_TAB: return KeyTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyReturn;
    case SDLK_DELETE: return KeyDelete;
    case SDLK_KP_0: return '0';
    case SDLK_KP_1: case SDLK_KP_2: case SDLK_KP_3: case SDLK_KP_4: case SDLK_KP_5:
    case SDLK_KP_6: case SDLK_KP_7: case SDLK_KP_8: case SDLK_KP_9:
      return '1' + int(sym.sym - SDLK_KP_1);
    default: return sym.sym >= 0x20 && sym.sym < 0x7F ? int(sym.sym) : 0;
  }
}

// The font file fontconfig gives for FontName; empty when none.
std::string FontFile() {
  std::string file;
  if (!FcInit()) return file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(FontName));
  if (!pattern) return file;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) file = reinterpret_cast<char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

SDL_Color ColourOf(uint32_t argb) {
  return SDL_Color{uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), 0xFF};
}

// One line of text with its top-left at (x, y) of `target`.
void DrawText(TTF_Font* font, const std::string& text, int x, int y, SDL_Surface* target) {
  if (!font || text.empty()) return;
  SDL_Surface* line = TTF_RenderUTF8_Blended(font, text.c_str(), ColourOf(picture::StatusText));
  if (!line) return;
  SDL_Rect where{x, y, line->w, line->h};
  SDL_BlitSurface(line, nullptr, target, &where);
  SDL_FreeSurface(line);
}

// What the display thread keeps of the window between two turns.
struct WindowState {
  SDL_Window* window = nullptr;
  SDL_Surface* canvas = nullptr;  // only where the window's pixels are not 32-bit RGB
  uint8_t plane[PlaneBytes] = {};
  picture::CellHistory ages;
  picture::Viewport view;
  Overlay overlay;
  TTF_Font* font = nullptr;
  bool needsDrawing = true;
  bool dragging = false;  // panning, with the middle or right button
  // Whether the X key press just seen is a press of its own, not the key's
  // repeat: -1 when none was seen (no X11), else 1 or 0. SDL's own repeat
  // flag takes a release and a press within 2 ms for a repeat, so quick
  // presses would count as one; with the server's repeats sending no
  // release (detectable autorepeat), a release seen is a real one.
  int pressOfItsOwn = -1;
  bool keyDown[256] = {};

  void Handle(const SDL_Event& e) {
    if (SetBackOversize(window, e)) {
      needsDrawing = true;
      return;
    }
    switch (e.type) {
      case SDL_QUIT:
        Queue(EventOf(WindowEvent::Kind::Close));
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          needsDrawing = true;
        // Keys released elsewhere send this window no release.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) std::memset(keyDown, 0, sizeof keyDown);
        break;
      case SDL_SYSWMEVENT:
        if (e.syswm.msg->subsystem == SDL_SYSWM_X11) {
          const XEvent& x = e.syswm.msg->msg.x11.event;
          if (x.type == KeyPress) {
            pressOfItsOwn = !keyDown[x.xkey.keycode & 0xFF];
            keyDown[x.xkey.keycode & 0xFF] = true;
          } else if (x.type == KeyRelease) {
            keyDown[x.xkey.keycode & 0xFF] = false;
          }
        }
        break;
      case SDL_KEYDOWN: {
        WindowEvent event = EventOf(WindowEvent::Kind::Key);
        event.key = KeyOf(e.key.keysym);
        event.held = pressOfItsOwn >= 0 ? !pressOfItsOwn : e.key.repeat != 0;
        pressOfItsOwn = -1;
        event.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        event.ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
        // The clipboard is read here, on the thread that owns the window.
        if (event.ctrl && event.key == 'v' && !event.held && SDL_HasClipboardText()) {
          if (char* text = SDL_GetClipboardText()) {
            event.text = text;
            SDL_free(text);
          }
        }
        Queue(std::move(event));
        break;
      }
      case SDL_MOUSEWHEEL: {
        WindowEvent event = EventOf(WindowEvent::Kind::Wheel);
        event.steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        SDL_GetMouseState(&event.x, &event.y);
        if (event.steps != 0) Queue(std::move(event));
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (e.button.button == SDL_BUTTON_MIDDLE || e.button.button == SDL_BUTTON_RIGHT) dragging = down;
        if (e.button.button == SDL_BUTTON_LEFT) {
          WindowEvent event = EventOf(WindowEvent::Kind::Button);
          event.down = down;
          event.x = e.button.x;
          event.y = e.button.y;
          const SDL_Keymod mod = SDL_GetModState();
          event.shift = (mod & KMOD_SHIFT) != 0;
          event.ctrl = (mod & KMOD_CTRL) != 0;
          Queue(std::move(event));
        }
        break;
      }
      case SDL_MOUSEMOTION:
        {
          WindowEvent event = EventOf(WindowEvent::Kind::Motion);
          event.x = e.motion.x;
          event.y = e.motion.y;
          event.down = (e.motion.state & SDL_BUTTON_LMASK) != 0;
          Queue(std::move(event));
        }
        if (dragging && (e.motion.state & (SDL_BUTTON_MMASK | SDL_BUTTON_RMASK))) {
          WindowEvent event = EventOf(WindowEvent::Kind::Drag);
          event.x = e.motion.xrel;
          event.y = e.motion.yrel;
          Queue(std::move(event));
        }
        break;
      default:
        break;
    }
  }

  // Straight into the window's pixels where they are 32-bit RGB, as on any
  // X server of today; else through a canvas of the window's size.
  void Draw() {
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    // A size past MaxSide is being set back; its frame buffer is never made.
    if (width > MaxSide || height > MaxSide) return;
    SDL_Surface* screen = SDL_GetWindowSurface(window);
    if (!screen) return;
    const uint32_t format = screen->format->format;
    const bool direct = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    if (!direct && (!canvas || canvas->w != screen->w || canvas->h != screen->h)) {
      if (canvas) SDL_FreeSurface(canvas);
      canvas = SDL_CreateRGBSurfaceWithFormat(0, screen->w, screen->h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (!canvas) return;
    }
    SDL_Surface* target = direct ? screen : canvas;
    const int worldRows = std::max(0, target->h - StatusHeight);
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    const bool drawn = DrawBands(plane, ages, view, target, worldRows);
    if (drawn) {
      picture::DrawSelection(overlay.selection, view, static_cast<uint32_t*>(target->pixels), target->w, worldRows,
                             target->pitch);
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (!drawn) return;
    DrawStatusAndHelp(target, worldRows);
    if (!direct) SDL_BlitSurface(canvas, nullptr, screen, nullptr);
    SDL_UpdateWindowSurface(window);
    needsDrawing = false;
    std::lock_guard lock(shared.mutex);
    shared.width = screen->w;
    shared.height = worldRows;
  }

  void DrawStatusAndHelp(SDL_Surface* target, int worldRows) {
    const int lineSkip = font ? TTF_FontLineSkip(font) : FontPixels + 4;
    SDL_Rect bar{0, worldRows, target->w, target->h - worldRows};
    SDL_FillRect(target, &bar, SDL_MapRGB(target->format, 0x20, 0x28, 0x30));
    for (size_t i = 0; i < overlay.status.size() && i < 2; ++i)
      DrawText(font, overlay.status[i], 4, worldRows + 2 + int(i) * lineSkip, target);
    if (overlay.help.empty()) return;
    // The help: a dark panel over the world, a line of text a key.
    const int panelHeight = std::min(worldRows - 16, int(overlay.help.size()) * lineSkip + 16);
    SDL_Rect panel{8, 8, std::max(0, target->w - 16), std::max(0, panelHeight)};
    SDL_FillRect(target, &panel, SDL_MapRGB(target->format, 0x10, 0x18, 0x28));
    SDL_SetClipRect(target, &panel);
    for (size_t i = 0; i < overlay.help.size(); ++i) DrawText(font, overlay.help[i], 16, 16 + int(i) * lineSkip, target);
    SDL_SetClipRect(target, nullptr);
  }
};

void RunViewWindow() {
  PrepareDisplayThread();
  static WindowState w;  // never destroyed, as `shared`
  int width, height;
  {
    std::lock_guard lock(shared.mutex);
    width = shared.width;
    height = shared.height + StatusHeight;
  }
  std::string reason;
  // Ctrl+C or a kill ends the view as closing its window does.
  const bool ok = OpenWindow({.title = openingTitle, .width = width, .height = height, .signalsClose = true},
                             &w.window, reason);
  if (ok) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(w.window, &info) && info.subsystem == SDL_SYSWM_X11) {
      Bool supported = False;
      XkbSetDetectableAutoRepeat(info.info.x11.display, True, &supported);
      if (supported) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
  }
  // Abandoned, the process is ending: SDL is left as it is.
  if (!WindowOpened(ok, reason)) return;
  // Without its font the status line is a bar without text; the world is shown all the same.
  if (TTF_Init() == 0) {
    const std::string file = FontFile();
    if (!file.empty()) w.font = TTF_OpenFont(file.c_str(), FontPixels);
  }

  uint64_t shownSerial = 0, titleSerial = 0, clipboardSerial = 0;
  for (;;) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, TurnMilliseconds)) {
      w.Handle(e);
      while (SDL_PollEvent(&e)) w.Handle(e);
    }
    std::string title, clipboard;
    bool clipboardFresh = false;
    {
      std::lock_guard lock(shared.mutex);
      if (shared.stop) break;
      if (shared.shownSerial != shownSerial) {
        shownSerial = shared.shownSerial;
        std::memcpy(w.plane, shared.plane, PlaneBytes);
        w.ages = shared.ages;
        w.view = shared.view;
        w.overlay = shared.overlay;
        w.needsDrawing = true;
      }
      if (shared.clipboardSerial != clipboardSerial) {
        clipboardSerial = shared.clipboardSerial;
        clipboard = shared.clipboard;
        clipboardFresh = true;
      }
      if (shared.titleSerial != titleSerial) {
        titleSerial = shared.titleSerial;
        title = shared.title;
      }
    }
    if (!title.empty()) SDL_SetWindowTitle(w.window, title.c_str());
    if (clipboardFresh) SDL_SetClipboardText(clipboard.c_str());
    if (w.needsDrawing) w.Draw();
  }
  if (w.canvas) SDL_FreeSurface(w.canvas);
  if (w.font) TTF_CloseFont(w.font);
  if (TTF_WasInit()) TTF_Quit();
  SDL_DestroyWindow(w.window);
  SDL_Quit();
  WindowFinished();
}

}  // namespace

bool OpenViewWindow(const char* title, int width, int height, std::string* reason) {
  openingTitle = title;
  {
    std::lock_guard lock(shared.mutex);
    shared.width = width;
    shared.height = height;
  }
  return StartWindowThread(RunViewWindow, [](const std::string& why) {
    WindowEvent event = EventOf(WindowEvent::Kind::Lost);
    event.reason = why;
    Queue(std::move(event));
  }, *reason, nullptr, ViewOpenTimeoutSeconds);
}

bool NextViewEvent(WindowEvent* event, std::chrono::milliseconds timeout) {
  std::unique_lock lock(shared.mutex);
  if (!shared.eventArrived.wait_for(lock, timeout, [] { return !shared.events.empty(); })) return false;
  *event = std::move(shared.events.front());
  shared.events.pop_front();
  return true;
}

void ShowView(const uint8_t* plane, const picture::Viewport& view, const Overlay& overlay,
              const picture::CellHistory* ages) {
  std::lock_guard lock(shared.mutex);
  std::memcpy(shared.plane, plane, PlaneBytes);
  shared.ages = ages ? *ages : picture::CellHistory();
  shared.view = view;
  shared.overlay = overlay;
  ++shared.shownSerial;
}

void SetViewClipboard(const std::string& text) {
  std::lock_guard lock(shared.mutex);
  shared.clipboard = text;
  ++shared.clipboardSerial;
}

void SetViewTitle(const std::string& title) {
  std::lock_guard lock(shared.mutex);
  if (title == shared.title) return;
  shared.title = title;
  ++shared.titleSerial;
}

void ViewWindowSize(int* width, int* height) {
  std::lock_guard lock(shared.mutex);
  *width = shared.width;
  *height = shared.height;
}

void CloseViewWindow() {
  EndWindowThread([] {
    std::lock_guard lock(shared.mutex);
    shared.stop = true;
  });
}

}  // namespace tablife::display
