// The engine in a window: the world of `run` on its generation loop while
// the window (display/view_window.h) shows copies of it, with pause, single
// steps, speed, zoom and panning across the twisted torus, and S to save what
// is shown.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "picture/cell_history.h"
#include "sim/headless_run.h"
#include "view/generation_loop.h"

namespace tablife {

enum class ViewEnd {
  Quit,         // Q, Escape or the window closed: `result` holds the run
  NoDisplay,    // no window could be opened; nothing ran, `reason` says why
  DisplayLost,  // the display went away under the run: `reason` is the line
                // that says so, `result` holds the generations reached
};

// Every key and mouse action of the viewer, for its help overlay and the
// command's help alike.
struct ViewerAction {
  std::string_view keys;
  std::string_view what;
};
std::span<const ViewerAction> ViewerActions();

struct ViewerOptions {
  bool run = false;         // start running rather than paused at generation 0
  bool untilCycle = false;  // at once run until the world comes back, then pause
};

// Opens the window on `start` and runs until it ends as ViewEnd says; then
// `result` holds the generation reached, the time spent computing since
// generation 0, the population and the kernel, and `shown` the world the
// window showed last. A window is no window when it could only open on a
// driver that shows nothing, unless SDL_VIDEODRIVER asks for that driver.
ViewEnd RunViewer(const StartWorld& start, const ViewerOptions& options, RunResult* result, Frame* shown,
                  std::string* reason);

// How S saves: the plain 1-bit picture `run -o` writes, or (Shift+S) the
// window's colours, by age when it shows them.
enum class SavedColours { Plain, Window };

// Writes the world rows of `frame` as a PNG under a name in the working
// folder that no file has yet, view-GENERATION.png, or view-GENERATION-2.png
// and so on, in `colours` (`ages`, when given, colours it by age). True with
// the file's path in `path`; false with why not in `error`, nothing left
// behind.
bool SaveFrame(const Frame& frame, SavedColours colours, const picture::CellHistory* ages, std::string* path,
               std::string* error);

}  // namespace tablife
