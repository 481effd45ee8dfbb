#include "view/viewer.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "core/world.h"
#include "patterns/export.h"
#include "io/pattern_file.h"
#include "io/rule_table_file.h"
#include "io/write_all.h"
#include "patterns/pattern_import.h"
#include "io/shown_value.h"

namespace tablife {

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<Engine> MakeEngine(const StartWorld& start) {
  auto engine = std::make_unique<Engine>();
  std::memcpy(engine->Table(), start.table.data(), RuleTableSize);
  // The same table and name were accepted when the start world was loaded.
  if (!engine->ChooseKernel(start.kernel)) std::abort();
  std::memcpy(engine->Grid(), start.grid.data(), PlaneBytes);
  std::memcpy(engine->Plane(), start.plane.data(), PlaneBytes);
  return engine;
}

}  // namespace

bool LoadStartWorld(const WorldSource& source, StartWorld* start, LoadFailure* failure, std::string* error) {
  Engine engine;
  std::string ruleFromPattern, seedNote;
  const bool loaded = LoadWorld(engine, source, &ruleFromPattern, &seedNote, failure, error);
  if (!seedNote.empty()) std::fprintf(stderr, "tablife-kit: %s\n", seedNote.c_str());
  if (!loaded) return false;
  if (!ruleFromPattern.empty()) std::fprintf(stderr, "tablife-kit: the rule of %s: %s\n", source.pattern->c_str(),
                                             ruleFromPattern.c_str());
  start->table.assign(engine.Table(), engine.Table() + RuleTableSize);
  start->grid.assign(engine.Grid(), engine.Grid() + PlaneBytes);
  start->plane.assign(engine.Plane(), engine.Plane() + PlaneBytes);
  start->kernel = source.kernel;
  return true;
}

// ---------------------------------------------------------------------------
// The generation loop.

GenerationLoop::GenerationLoop(const StartWorld& start) : start_(start), engine_(MakeEngine(start)) {}

GenerationLoop::~GenerationLoop() = default;

void GenerationLoop::HandOver() {
  // The plane a publish would leave, copied without one: the kernel keeps
  // its generations in its own buffers and goes on from there.
  handed_.plane.resize(PlaneBytes);
  engine_->CopyPlane(handed_.plane.data());
  handed_.generation = engine_->Generation();
  handed_.paused = paused_;
  fresh_ = true;
}

void GenerationLoop::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    attention_.store(false, std::memory_order_relaxed);
    if (quit_) break;
    if (restart_) {
      restart_ = false;
      engine_ = MakeEngine(start_);
      computingSeconds_ = 0;
      budget_ = 0;
      frameWanted_ = true;
    }
    if (steps_ > 0) {
      const auto begin = Clock::now();
      for (; steps_ > 0; --steps_) engine_->Step();
      computingSeconds_ += std::chrono::duration<double>(Clock::now() - begin).count();
      frameWanted_ = true;
    }
    if (frameWanted_) {
      frameWanted_ = false;
      HandOver();
    }
    const bool limited = limit_ > 0;
    if (paused_ || (limited && budget_ == 0)) {
      wake_.wait(lock, [this] { return attention_.load(std::memory_order_relaxed); });
      continue;
    }
    const int64_t want = budget_;
    budget_ = 0;
    lock.unlock();
    Engine& engine = *engine_;
    const auto begin = Clock::now();
    int64_t done = 0;
    if (limited) {
      for (; done < want && !attention_.load(std::memory_order_relaxed); ++done) engine.Step();
    } else {
      while (!attention_.load(std::memory_order_relaxed)) engine.Step();
    }
    const auto end = Clock::now();
    lock.lock();
    computingSeconds_ += std::chrono::duration<double>(end - begin).count();
    // What a request cut short is still owed, but never more than a frame's.
    if (limited && limit_ > 0) budget_ = std::min(limit_, budget_ + want - done);
  }
  engine_->Publish();
}

void GenerationLoop::SetPaused(bool paused) {
  std::lock_guard lock(mutex_);
  paused_ = paused;
  if (paused) frameWanted_ = true;
  attention_.store(true, std::memory_order_relaxed);
  wake_.notify_one();
}

void GenerationLoop::StepOne() {
  std::lock_guard lock(mutex_);
  if (!paused_) return;
  ++steps_;
  attention_.store(true, std::memory_order_relaxed);
  wake_.notify_one();
}

void GenerationLoop::Restart() {
  std::lock_guard lock(mutex_);
  restart_ = true;
  steps_ = 0;
  attention_.store(true, std::memory_order_relaxed);
  wake_.notify_one();
}

void GenerationLoop::SetFrameLimit(int64_t generations) {
  std::lock_guard lock(mutex_);
  limit_ = std::max<int64_t>(0, generations);
  budget_ = limit_;
  attention_.store(true, std::memory_order_relaxed);
  wake_.notify_one();
}

void GenerationLoop::Quit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  attention_.store(true, std::memory_order_relaxed);
  wake_.notify_one();
}

void GenerationLoop::RequestFrame() {
  std::lock_guard lock(mutex_);
  if (paused_) return;  // a paused world hands itself over when it changes
  frameWanted_ = true;
  if (limit_ > 0) budget_ = std::min(limit_, budget_ + limit_);
  attention_.store(true, std::memory_order_relaxed);
  wake_.notify_one();
}

bool GenerationLoop::TakeFrame(Frame* frame) {
  std::lock_guard lock(mutex_);
  if (!fresh_) return false;
  std::swap(frame->plane, handed_.plane);
  frame->generation = handed_.generation;
  frame->paused = handed_.paused;
  fresh_ = false;
  return true;
}

// ---------------------------------------------------------------------------
// The window.

namespace {

constexpr int64_t WorldBits = int64_t(WorldRows) * WorldColumns;  // cells of the torus
constexpr int MaxZoom = 16;
constexpr int GridLineZoom = 4;  // pixels a cell from which cells get grid lines
constexpr int PanPixels = 32;
constexpr double FrameSeconds = 1.0 / 60;
constexpr uint32_t LiveColour = 0xFFFFFFFF;
constexpr uint32_t DeadColour = 0xFF000000;
constexpr uint32_t GridColour = 0xFF383838;

// Generations a frame from slowest to fastest; 0 is as fast as it goes.
constexpr int64_t FrameLimits[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 0};
constexpr int FastestLimit = int(std::size(FrameLimits)) - 1;

int64_t FloorMod(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// What part of the torus the window shows. The world's cells in reading order
// (row 1 left to right, then row 2, ... row 478, then row 1 again) are one
// ring: the right neighbour of the last cell of a row is the first of the
// next row, the cell below one of row 478 is in row 1. So the window's pixel
// (x, y) shows cell (Y * 640 + X) mod 305,920 of the ring, where X and Y are
// the pixel's unwrapped cell column and row, and the seam needs no case of
// its own.
struct ViewPort {
  int zoom = 1;        // pixels a cell
  int64_t left = 0;    // unwrapped pixel at the window's left edge, 0 <= left < 640 * zoom
  int64_t top = 0;     // unwrapped pixel at the top edge, 0 <= top < 478 * zoom

  // Keeps the offsets in one turn of the torus: 640 columns right is one row
  // down, 478 rows down is where it started.
  void Normalise() {
    const int64_t width = int64_t(WorldColumns) * zoom;
    const int64_t turns = (left >= 0 ? left : left - width + 1) / width;
    left -= turns * width;
    top = FloorMod(top + turns * zoom, int64_t(WorldRows) * zoom);
  }
  void Pan(int64_t dx, int64_t dy) {
    left += dx;
    top += dy;
    Normalise();
  }
  // To `newZoom` pixels a cell, keeping the cell under window pixel (x, y)
  // there.
  void ZoomAbout(int newZoom, int x, int y) {
    newZoom = std::clamp(newZoom, 1, MaxZoom);
    if (newZoom == zoom) return;
    const double cellX = double(left + x) / zoom;
    const double cellY = double(top + y) / zoom;
    left = std::llround(std::floor(cellX * newZoom)) - x;
    top = std::llround(std::floor(cellY * newZoom)) - y;
    zoom = newZoom;
    Normalise();
  }
};

// Draws the world rows of `plane` into `pixels` (width x height, ARGB, `pitch`
// bytes a row) as `view` shows them.
void Draw(const std::vector<uint8_t>& plane, const ViewPort& view, uint32_t* pixels, int width, int height,
          int pitch) {
  const bool gridLines = view.zoom >= GridLineZoom;
  static thread_local std::vector<int64_t> column;
  static thread_local std::vector<uint8_t> onGridLine;
  column.resize(size_t(width));
  onGridLine.resize(size_t(width));
  for (int x = 0; x < width; ++x) {
    column[size_t(x)] = (view.left + x) / view.zoom;
    onGridLine[size_t(x)] = gridLines && (view.left + x) % view.zoom == 0;
  }
  // Bit 0 of the ring is the first cell of row 1, bit 640 of the plane.
  const uint8_t* ring = plane.data() + RowBytes;
  for (int y = 0; y < height; ++y) {
    uint32_t* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch));
    const int64_t pixelRow = view.top + y;
    if (gridLines && pixelRow % view.zoom == 0) {
      std::fill(out, out + width, GridColour);
      continue;
    }
    const int64_t rowStart = ((pixelRow / view.zoom) % WorldRows) * WorldColumns;
    for (int x = 0; x < width; ++x) {
      if (onGridLine[size_t(x)]) {
        out[x] = GridColour;
        continue;
      }
      int64_t cell = rowStart + column[size_t(x)];
      while (cell >= WorldBits) cell -= WorldBits;
      out[x] = (ring[cell >> 3] >> (7 - (cell & 7))) & 1 ? LiveColour : DeadColour;
    }
  }
}

int64_t Population(const std::vector<uint8_t>& plane) { return WorldPopulation(plane.data()); }

// Writes the world rows of `frame` as a PNG under a name no file has yet,
// view-GENERATION.png, or view-GENERATION-2.png and so on; says where, or why
// not, on standard error.
void SaveFrame(const Frame& frame) {
  std::string png, error;
  if (!EncodePng(Plane(frame.plane.begin(), frame.plane.end()), ExportRows{}, &png, &error)) {
    std::fprintf(stderr, "tablife-kit: cannot save generation %lld: %s\n", static_cast<long long>(frame.generation),
                 error.c_str());
    return;
  }
  const std::string stem = "view-" + std::to_string(frame.generation);
  for (int n = 1; n < 10000; ++n) {
    std::string name = stem;
    if (n > 1) name.append("-").append(std::to_string(n));
    name.append(".png");
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    std::error_code ec;
    const std::filesystem::path where = std::filesystem::absolute(name, ec);
    const std::string shown = ec ? name : where.string();
    if (fd < 0) {
      std::fprintf(stderr, "tablife-kit: cannot save %s: %s\n", shown.c_str(), std::strerror(errno));
      return;
    }
    const bool written = WriteAll(fd, png);
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
      const int why = written ? errno : writeError;
      ::unlink(name.c_str());
      std::fprintf(stderr, "tablife-kit: cannot save %s: %s\n", shown.c_str(), std::strerror(why));
      return;
    }
    std::fprintf(stderr, "tablife-kit: saved generation %lld in %s\n", static_cast<long long>(frame.generation),
                 shown.c_str());
    return;
  }
  std::fprintf(stderr, "tablife-kit: cannot save generation %lld: every name %s*.png is taken\n",
               static_cast<long long>(frame.generation), stem.c_str());
}

// The SDL side of a view: the window and what it draws with.
class Window {
 public:
  ~Window() {
    if (canvas_) SDL_FreeSurface(canvas_);
    if (window_) SDL_DestroyWindow(window_);
    if (started_) SDL_Quit();
  }

  bool Open(std::string* reason) {
    // The picture goes straight into the window's X image; nothing here
    // needs GL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Xlib's own handler ends the process on any error, and SDL may still
    // send its wake-up to the window while it is being destroyed at the end
    // (BadWindow); none of SDL's requests is worth dying for.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      *reason = SDL_GetError();
      return false;
    }
    started_ = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy") ||
                   !std::strcmp(driver, "evdev")) &&
        !(asked && std::strstr(asked, driver))) {
      // SDL falls back to a driver that shows nothing when no display server
      // answers; a window nobody can see is no window.
      *reason = std::string("no display server found (SDL could only start its ") + driver + " driver)";
      return false;
    }
    window_ = SDL_CreateWindow("tablife-kit view", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WorldColumns,
                               WorldRows, SDL_WINDOW_RESIZABLE);
    if (!window_) {
      *reason = SDL_GetError();
      return false;
    }
    return true;
  }

  void SetTitle(const std::string& title) {
    if (title != title_) SDL_SetWindowTitle(window_, (title_ = title).c_str());
  }

  void Size(int* width, int* height) const { SDL_GetWindowSize(window_, width, height); }

  void Show(const std::vector<uint8_t>& plane, const ViewPort& view) {
    SDL_Surface* screen = SDL_GetWindowSurface(window_);
    if (!screen) return;
    if (!canvas_ || canvas_->w != screen->w || canvas_->h != screen->h) {
      if (canvas_) SDL_FreeSurface(canvas_);
      canvas_ = SDL_CreateRGBSurfaceWithFormat(0, screen->w, screen->h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (!canvas_) return;
    }
    Draw(plane, view, static_cast<uint32_t*>(canvas_->pixels), canvas_->w, canvas_->h, canvas_->pitch);
    SDL_BlitSurface(canvas_, nullptr, screen, nullptr);
    SDL_UpdateWindowSurface(window_);
  }

 private:
  bool started_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Surface* canvas_ = nullptr;
  std::string title_;
};

}  // namespace

bool RunViewer(const StartWorld& start, RunResult* result, std::string* reason) {
  Window window;
  if (!window.Open(reason)) return false;

  GenerationLoop loop(start);
  std::thread worker([&loop] { loop.Run(); });

  Frame frame;
  frame.plane.assign(start.plane.begin(), start.plane.end());
  frame.generation = 0;
  int64_t population = Population(frame.plane);
  ViewPort view;
  bool paused = false;
  int speed = FastestLimit;
  bool dirty = true;
  bool dragging = false;
  bool quit = false;

  // Generations a second, over the last half second or so.
  auto sampledAt = Clock::now();
  int64_t sampledGeneration = 0;
  double rate = 0;

  auto nextFrame = Clock::now();
  while (!quit) {
    const auto now = Clock::now();
    const int waitMs = int(std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(nextFrame - now).count()));
    SDL_Event event;
    bool got = SDL_WaitEventTimeout(&event, waitMs) != 0;
    while (got && !quit) {
      switch (event.type) {
        case SDL_QUIT:
          quit = true;
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            dirty = true;
          break;
        case SDL_KEYDOWN: {
          const SDL_Keycode key = event.key.keysym.sym;
          const bool repeat = event.key.repeat != 0;
          int width = 0, height = 0;
          window.Size(&width, &height);
          switch (key) {
            case SDLK_q:
            case SDLK_ESCAPE:
              quit = true;
              break;
            case SDLK_SPACE:
              if (repeat) break;
              paused = !paused;
              loop.SetPaused(paused);
              break;
            case SDLK_n:
              loop.StepOne();
              break;
            case SDLK_r:
              if (!repeat) loop.Restart();
              break;
            case SDLK_PLUS:
            case SDLK_EQUALS:
            case SDLK_KP_PLUS:
              speed = std::min(speed + 1, FastestLimit);
              loop.SetFrameLimit(FrameLimits[speed]);
              break;
            case SDLK_MINUS:
            case SDLK_KP_MINUS:
              speed = std::max(speed - 1, 0);
              loop.SetFrameLimit(FrameLimits[speed]);
              break;
            case SDLK_z:
              view.ZoomAbout(view.zoom * 2, width / 2, height / 2);
              dirty = true;
              break;
            case SDLK_x:
              view.ZoomAbout(view.zoom / 2, width / 2, height / 2);
              dirty = true;
              break;
            case SDLK_s:
              if (!repeat) SaveFrame(frame);
              break;
            case SDLK_RIGHT:
              // While paused, Right steps; else it pans like the others.
              if (paused) {
                loop.StepOne();
              } else {
                view.Pan(PanPixels, 0);
                dirty = true;
              }
              break;
            case SDLK_LEFT:
              view.Pan(-PanPixels, 0);
              dirty = true;
              break;
            case SDLK_UP:
              view.Pan(0, -PanPixels);
              dirty = true;
              break;
            case SDLK_DOWN:
              view.Pan(0, PanPixels);
              dirty = true;
              break;
            default:
              break;
          }
          break;
        }
        case SDL_MOUSEWHEEL: {
          int steps = event.wheel.y;
          if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
          int x = 0, y = 0;
          SDL_GetMouseState(&x, &y);
          for (; steps > 0; --steps) view.ZoomAbout(view.zoom * 2, x, y);
          for (; steps < 0; ++steps) view.ZoomAbout(view.zoom / 2, x, y);
          dirty = true;
          break;
        }
        case SDL_MOUSEBUTTONDOWN:
          if (event.button.button == SDL_BUTTON_LEFT) dragging = true;
          break;
        case SDL_MOUSEBUTTONUP:
          if (event.button.button == SDL_BUTTON_LEFT) dragging = false;
          break;
        case SDL_MOUSEMOTION:
          if (dragging && (event.motion.state & SDL_BUTTON_LMASK)) {
            view.Pan(-event.motion.xrel, -event.motion.yrel);
            dirty = true;
          }
          break;
        default:
          break;
      }
      got = SDL_PollEvent(&event) != 0;
    }
    if (quit || Clock::now() < nextFrame) continue;

    // A frame: take the newest copy, ask for the next one, show it.
    if (loop.TakeFrame(&frame)) {
      population = Population(frame.plane);
      dirty = true;
    }
    if (!paused) loop.RequestFrame();
    const auto shownAt = Clock::now();
    const double since = std::chrono::duration<double>(shownAt - sampledAt).count();
    if (frame.paused || since >= 0.5 || frame.generation < sampledGeneration) {
      rate = frame.paused || frame.generation < sampledGeneration
                 ? 0.0
                 : double(frame.generation - sampledGeneration) / since;
      sampledAt = shownAt;
      sampledGeneration = frame.generation;
    }
    char title[200];
    std::snprintf(title, sizeof title, "tablife-kit view: generation %s, population %s, %s gen/s%s%s",
                  WithSeparators(frame.generation).c_str(), WithSeparators(population).c_str(),
                  WithSeparators(std::llround(rate)).c_str(),
                  FrameLimits[speed] ? (", at most " + WithSeparators(FrameLimits[speed]) + " a frame").c_str() : "",
                  frame.paused ? ", paused" : "");
    window.SetTitle(title);
    if (dirty) {
      window.Show(frame.plane, view);
      dirty = false;
    }
    nextFrame += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(FrameSeconds));
    if (nextFrame < shownAt) nextFrame = shownAt;
  }

  loop.Quit();
  worker.join();
  Engine& engine = loop.World();
  result->generations = engine.Generation();
  result->seconds = loop.ComputingSeconds();
  result->population = PopulationNow(engine);
  result->kernel = engine.ActiveKernel().Name();
  return true;
}

}  // namespace tablife
