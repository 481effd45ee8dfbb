#include "view/viewer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "core/world.h"
#include "display/view_window.h"
#include "io/shown_value.h"
#include "io/write_all.h"
#include "patterns/writers.h"
#include "picture/viewport.h"

namespace tablife {

namespace {

using Clock = std::chrono::steady_clock;
using display::WindowEvent;

constexpr int PanPixels = 32;
constexpr double FrameSeconds = 1.0 / 60;

// Generations a frame from slowest to fastest; 0 is as fast as it goes.
constexpr int64_t FrameLimits[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 0};
constexpr int FastestLimit = int(std::size(FrameLimits)) - 1;

int64_t Population(const std::vector<uint8_t>& plane) { return WorldPopulation(plane.data()); }

}  // namespace

bool SaveFrame(const Frame& frame, std::string* path, std::string* error) {
  const std::string generation = std::to_string(frame.generation);
  std::string png;
  WorldNotes notes;
  notes.source = "the view at generation " + generation;
  if (!WriterNamed("png")->encode(Plane(frame.plane.begin(), frame.plane.end()), ExportRows{}, notes, &png, error)) {
    *error = "cannot save generation " + generation + ": " + *error;
    return false;
  }
  const std::string stem = "view-" + generation;
  for (int n = 1; n < 10000; ++n) {
    std::string name = stem;
    if (n > 1) name.append("-").append(std::to_string(n));
    name.append(".png");
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    const int openError = errno;
    std::error_code ec;
    const std::filesystem::path where = std::filesystem::absolute(name, ec);
    *path = ec ? name : where.string();
    if (fd < 0) {
      *error = "cannot save " + *path + ": " + std::strerror(openError);
      return false;
    }
    const bool written = WriteAll(fd, png);
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
      const int why = written ? errno : writeError;
      ::unlink(name.c_str());
      *error = "cannot save " + *path + ": " + std::strerror(why);
      return false;
    }
    return true;
  }
  *error = "cannot save generation " + generation + ": every name " + stem + "*.png is taken";
  return false;
}

ViewEnd RunViewer(const StartWorld& start, RunResult* result, std::string* reason) {
  if (!display::OpenViewWindow("tablife-kit view", WorldColumns, WorldRows, reason)) return ViewEnd::NoDisplay;

  GenerationLoop loop(start);
  std::thread worker([&loop] { loop.Run(); });

  Frame frame;
  frame.plane.assign(start.plane.begin(), start.plane.end());
  frame.generation = 0;
  int64_t population = Population(frame.plane);
  picture::Viewport view;
  bool paused = false;
  int speed = FastestLimit;
  bool dirty = true;
  bool quit = false;
  std::string lost;  // why the display went away, when it did

  // Generations a second, over the last half second or so.
  auto sampledAt = Clock::now();
  int64_t sampledGeneration = 0;
  double rate = 0;

  const auto key = [&](const WindowEvent& event) {
    int width = 0, height = 0;
    display::ViewWindowSize(&width, &height);
    switch (event.key) {
      case 'q':
      case display::KeyEscape:
        quit = true;
        break;
      case ' ':
        if (event.held) break;
        paused = !paused;
        loop.SetPaused(paused);
        break;
      case 'n':
        loop.StepOne();
        break;
      case 'r':
        if (!event.held) loop.Restart();
        break;
      case '+':
      case '=':
        speed = std::min(speed + 1, FastestLimit);
        loop.SetFrameLimit(FrameLimits[speed]);
        break;
      case '-':
        speed = std::max(speed - 1, 0);
        loop.SetFrameLimit(FrameLimits[speed]);
        break;
      case 'z':
        view.ZoomAbout(view.zoom * 2, width / 2, height / 2);
        dirty = true;
        break;
      case 'x':
        view.ZoomAbout(view.zoom / 2, width / 2, height / 2);
        dirty = true;
        break;
      case 's':
        // One file a press, of what the window shows; where it went, or why
        // not, on standard error, the kit's own place for such lines.
        if (!event.held) {
          std::string path, error;
          if (SaveFrame(frame, &path, &error)) {
            std::fprintf(stderr, "tablife-kit: saved generation %lld in %s\n",
                         static_cast<long long>(frame.generation), path.c_str());
          } else {
            std::fprintf(stderr, "tablife-kit: %s\n", error.c_str());
          }
        }
        break;
      case display::KeyRight:
        // While paused, Right steps; else it pans like the others.
        if (paused) {
          loop.StepOne();
        } else {
          view.Pan(PanPixels, 0);
          dirty = true;
        }
        break;
      case display::KeyLeft:
        view.Pan(-PanPixels, 0);
        dirty = true;
        break;
      case display::KeyUp:
        view.Pan(0, -PanPixels);
        dirty = true;
        break;
      case display::KeyDown:
        view.Pan(0, PanPixels);
        dirty = true;
        break;
      default:
        break;
    }
  };

  auto nextFrame = Clock::now();
  while (!quit) {
    const auto wait = std::max(Clock::duration::zero(), nextFrame - Clock::now());
    WindowEvent event;
    bool got = display::NextViewEvent(&event, std::chrono::ceil<std::chrono::milliseconds>(wait));
    while (got && !quit) {
      switch (event.kind) {
        case WindowEvent::Kind::Close:
          quit = true;
          break;
        case WindowEvent::Kind::Lost:
          lost = event.reason;
          quit = true;
          break;
        case WindowEvent::Kind::Key:
          key(event);
          break;
        case WindowEvent::Kind::Wheel:
          for (int steps = event.steps; steps > 0; --steps) view.ZoomAbout(view.zoom * 2, event.x, event.y);
          for (int steps = event.steps; steps < 0; ++steps) view.ZoomAbout(view.zoom / 2, event.x, event.y);
          dirty = true;
          break;
        case WindowEvent::Kind::Drag:
          view.Pan(-event.x, -event.y);
          dirty = true;
          break;
      }
      got = display::NextViewEvent(&event, std::chrono::milliseconds(0));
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
    display::SetViewTitle(title);
    if (dirty) {
      display::ShowView(frame.plane.data(), view);
      dirty = false;
    }
    nextFrame += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(FrameSeconds));
    if (nextFrame < shownAt) nextFrame = shownAt;
  }

  loop.Quit();
  worker.join();
  display::CloseViewWindow();
  Engine& engine = loop.World();
  result->generations = engine.Generation();
  result->seconds = loop.ComputingSeconds();
  result->population = PopulationNow(engine);
  result->kernel = engine.ActiveKernel().Name();
  if (!lost.empty()) {
    // Worded as the program words it.
    *reason = "Display lost: " + lost;
    return ViewEnd::DisplayLost;
  }
  return ViewEnd::Quit;
}

}  // namespace tablife
