/*
 * Runs the interactive window: it opens the display, starts a GenerationLoop on a worker thread
 * and then, about sixty times a second, takes input, exchanges worlds with the loop and draws. The
 * shown `frame` is the window's own copy; edits are made in it and sent to the loop, and newer
 * frames from the loop replace it. Both sides count the worlds set and the jobs finished, which is
 * how the window tells an outdated frame and a running job. Changes record the world before them
 * in the undo history. On leaving, the worker is joined before the engine's totals are read.
 */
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
#include "core/golly_grid.h"
#include "patterns/formats.h"
#include "picture/cell_history.h"
#include "picture/selection.h"
#include "picture/viewport.h"
#include "rules/identify.h"
#include "view/colour_png.h"
#include "view/undo_history.h"

namespace tablife {

namespace {

using Clock = std::chrono::steady_clock;
using display::WindowEvent;

constexpr int PanPixels = 32;
constexpr double FrameSeconds = 1.0 / 60;

// The speeds from slowest to fastest: first a step every so many
// milliseconds, then at most so many steps a frame, last as fast as it goes.
constexpr int StepDelays[] = {1000, 500, 250, 100, 50};
constexpr int DelayLevels = int(std::size(StepDelays));
constexpr int64_t FrameLimits[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 0};
// Levels 0 to 4 are the five delays and levels 5 to 20 the sixteen frame limits, so the fastest is
// 5 + 16 - 1 = 20, whose limit of 0 means none.
constexpr int FastestSpeed = DelayLevels + int(std::size(FrameLimits)) - 1;
// The largest product with a frame limit, 50,000 times 2^30, is about 5.4 * 10^13 and fits easily
// in 64 bits.
constexpr int MaxStepExponent = 30;
// The most generations a cycle search goes: as far as `run --until-cycle`.
constexpr int64_t CycleLimit = INT64_MAX;
constexpr size_t UndoLimit = UndoHistory::DefaultLimit;

constexpr ViewerAction Actions[] = {
    {"Space", "run, pause"},
    {"N, Tab", "one step, while paused"},
    {"[ ]", "step of 2^k generations: k down, up"},
    {"+ -", "faster, slower: a step a second to as fast as it goes"},
    {"G", "go to a generation: digits, Enter (Escape cancels, stops)"},
    {"C", "run until the world comes back: transient and period"},
    {"R", "back to generation 0"},
    {"F", "fit the whole world (home)"},
    {"Z X, wheel", "zoom in, out (the wheel about the pointer)"},
    {"arrows, right drag", "pan; the view wraps as the world does"},
    {"left button", "draw: the first cell decides live or dead"},
    {"Shift+drag", "select a rectangle"},
    {"Ctrl+C, Ctrl+X", "copy, cut the selection (or the world) as RLE"},
    {"Ctrl+V", "paste the clipboard's pattern at the pointer"},
    {"Delete", "clear the selection"},
    {"Ctrl+Z", "undo (the last 1,000 changes)"},
    {"Ctrl+Shift+Z, Ctrl+Y", "redo"},
    {"A", "colour by age: newborn, old, dim where cells were"},
    {"S, Shift+S", "save view-GENERATION.png: plain, in the window's colours"},
    {"H, ?", "this help; any key closes it"},
    {"Q, Escape", "quit"},
};

int64_t Population(const std::vector<uint8_t>& plane) { return WorldPopulation(plane.data()); }

// Ring cell `cell` (0 is the first cell of row 1) of the plane.
size_t BitOf(int64_t cell) { return size_t(RowBytes * FirstWorldRow * 8 + cell); }
// The leftmost cell is a byte's highest bit: bit 10 is in byte 1, shifted down by 5, which matches
// the mask 0x20 that SetCell builds.
bool CellIsLive(const std::vector<uint8_t>& plane, int64_t cell) {
  const size_t bit = BitOf(cell);
  return (plane[bit >> 3] >> (7 - (bit & 7))) & 1;
}
void SetCell(std::vector<uint8_t>& plane, int64_t cell, bool live) {
  const size_t bit = BitOf(cell);
  const uint8_t mask = uint8_t(0x80 >> (bit & 7));
  if (live)
    plane[bit >> 3] |= mask;
  else
    plane[bit >> 3] &= uint8_t(~mask);
}

// Cells count along the rows, 640 to a row: cell 645 is column 5 of the second world row, and
// FirstWorldRow turns that into a row of the plane.
GollyPoint GollyOfRing(int64_t cell) {
  return GollyOfCell(int(cell % WorldColumns), int(cell / WorldColumns) + FirstWorldRow);
}

// The pattern in clipboard text, read by the reader whose format the text
// tells, as `pattern` tells a file's.
bool ReadPatternText(std::string_view text, CellImage* image, std::string* error) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) {
    *error = "the clipboard holds no pattern";
    return false;
  }
  // Only the first line, without leading blanks, is shown to `startsLike`; when there is no line
  // end, substr keeps the whole rest.
  std::string_view first = text.substr(start);
  first = first.substr(0, first.find_first_of("\r\n"));
  const PatternFormat* chosen = nullptr;
  // A format's magic is looked for in the whole text and goes before any guess from the first
  // line. Neither loop stops at a match, so when several formats match, the last in the list is
  // used.
  for (const PatternFormat& format : PatternFormats())
    if (format.hasMagic && format.hasMagic(text)) chosen = &format;
  if (!chosen)
    for (const PatternFormat& format : PatternFormats())
      if (format.startsLike && format.startsLike(first)) chosen = &format;
  if (!chosen) {
    *error = "the clipboard holds no pattern the kit reads";
    return false;
  }
  // Checked before the reader runs, so a huge clipboard is refused without being parsed.
  if (text.size() > chosen->maxBytes) {
    *error = "the clipboard's pattern is too large";
    return false;
  }
  if (!chosen->read(text, image, error)) {
    *error = "the clipboard's " + std::string(chosen->name) + " does not read: " + *error;
    return false;
  }
  return true;
}

}  // namespace

// The picture is encoded in memory before any file is created, so a failed encoding leaves nothing
// on disk. On success, and when opening or writing fails, `path` holds the full name, or the bare
// one if it cannot be made absolute.
bool SaveFrame(const Frame& frame, SavedColours colours, const picture::CellHistory* ages, std::string* path,
               std::string* error) {
  const std::string generation = std::to_string(frame.generation);
  std::string png;
  WorldNotes notes;
  notes.source = "the view at generation " + generation;
  if (colours == SavedColours::Window ? !EncodeColourPng(frame.plane.data(), ages, &png, error)
                                      : !WriterNamed("png")->encode(Plane(frame.plane.begin(), frame.plane.end()),
                                                                    ExportRows{}, notes, &png, error)) {
    *error = "cannot save generation " + generation + ": " + *error;
    return false;
  }
  const std::string stem = "view-" + generation;
  // The names tried for generation 120 are view-120.png, view-120-2.png and so on up to
  // view-120-9999.png.
  for (int n = 1; n < 10000; ++n) {
    std::string name = stem;
    if (n > 1) name.append("-").append(std::to_string(n));
    name.append(".png");
    // O_EXCL makes the test for a free name and the creation a single step, so an existing file is
    // never overwritten, even one that another process creates at the same moment.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    // Kept now because making the path absolute may change errno before the message is built.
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
    // A failed close counts as a failed save, since some file systems report a write error only
    // then. The errno of the write was kept above because close may replace it, and the incomplete
    // file is removed.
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

ViewEnd RunViewer(const StartWorld& start, const ViewerOptions& options, RunResult* result, Frame* shown,
                  std::string* reason) {
  if (!display::OpenViewWindow("tablife-kit view", WorldColumns, WorldRows, reason)) return ViewEnd::NoDisplay;

  // The loop starts paused and just hands over generation 0; the options or the keys set it going.
  // It is made after the window has opened, so a missing display leaves no thread to join.
  GenerationLoop loop(start, /*paused=*/true);
  std::thread worker([&loop] { loop.Run(); });

  std::string ruleName;
  {
    // This name is used in the status line and in copied RLE; a table that matches no rule string
    // gets a description of its shape instead.
    const TableIdentity identity = IdentifyTable(start.table.data());
    ruleName = identity.rule ? *identity.rule
               : identity.shape == TableShape::PerColumn ? "a rule a column"
                                                         : "a 3 x 5 table";
  }

  Frame frame, incoming;
  // The start world is put in the frame here so that the window has something to draw before the
  // worker's first copy arrives.
  frame.plane.assign(start.plane.begin(), start.plane.end());
  frame.generation = 0;
  frame.paused = true;
  int64_t population = Population(frame.plane);
  int width = WorldColumns, height = WorldRows;
  picture::Viewport view = picture::Viewport::Fit(width, height);
  bool paused = true;
  int speed = FastestSpeed;
  int stepExponent = 0;
  bool dirty = true;
  bool quit = false;
  bool help = false;
  bool byAge = false;  // colour by age
  // The frames seen since the start or the last change of the world here,
  // as the loop counts worlds set.
  picture::CellHistory ages;
  ages.Reset(frame.plane.data(), frame.generation);
  int64_t agesWorld = 0;
  std::string message;
  std::string lost;  // why the display went away, when it did

  // Jobs the loop was given and worlds set on it; frames from before the
  // last world set are dropped.
  int64_t jobsStarted = 0, worldsSet = 0;
  bool goingTo = false;  // the job is a GoTo (else a cycle search)
  int64_t target = 0;
  bool asking = false;  // G's prompt is open
  std::string digits;
  std::string cycleNote;
  bool edited = false;  // the frame's world changed here, not yet set on the loop

  UndoHistory history(UndoLimit);
  picture::Selection selection;
  int pointerX = -1, pointerY = -1;
  enum class Mouse { Idle, Drawing, Selecting } mouse = Mouse::Idle;
  bool strokeLive = true;
  int64_t anchorColumn = 0, anchorRow = 0;
  auto nextStepAt = Clock::now();

  // Generations a second, over the last half second or so.
  auto sampledAt = Clock::now();
  int64_t sampledGeneration = 0;
  double rate = 0;

  // Judged by the shown frame and not by the loop, so a job counts as running until the frame with
  // its result has been taken.
  const auto busy = [&] { return frame.jobsDone < jobsStarted; };
  const auto delayed = [&] { return speed < DelayLevels; };
  const auto stepSize = [&] { return int64_t(1) << stepExponent; };
  // The loop's pace as the speed and the pause ask: slow playback steps it
  // from here, paused.
  const auto applyPace = [&] {
    // The limit counts generations, so it grows with the step size: speed 8 allows 10 steps a
    // frame, which with steps of 2^3 is 80 generations. Slow playback has no limit because it asks
    // for each step itself.
    loop.SetFrameLimit(delayed() ? 0 : FrameLimits[speed - DelayLevels] * stepSize());
    loop.SetPaused(paused || delayed());
    // Makes the next slow step due at once, so a change of speed is not held up by the old delay.
    nextStepAt = Clock::now();
  };
  const auto state = [&] { return WorldState{frame.plane, frame.generation}; };
  // Shows the world at once instead of waiting for the loop to send it back. Raising `worldsSet`
  // rejects frames the loop made before it took this world, which would otherwise bring the old
  // one back for a moment.
  const auto setWorld = [&](WorldState world) {
    frame.plane = std::move(world.plane);
    frame.generation = world.generation;
    population = Population(frame.plane);
    loop.SetWorld(frame.plane, frame.generation);
    ++worldsSet;
    edited = false;
    ages.Reset(frame.plane.data(), frame.generation);
    agesWorld = worldsSet;
    // SetWorld leaves the loop paused, so a view that was running has to be started again.
    if (!paused) applyPace();
    dirty = true;
  };
  const auto pause = [&] {
    if (paused) return;
    paused = true;
    applyPace();
  };
  const auto inWorld = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };
  const auto pointerCell = [&](int64_t* cell) {
    if (!inWorld(pointerX, pointerY)) return false;
    *cell = view.CellAt(pointerX, pointerY);
    return true;
  };

  // The clipboard is filled before anything is removed, so when the encoding fails a cut leaves
  // the world and the undo history alone.
  const auto copy = [&](bool cut) {
    if (cut && selection.Empty()) {  // as Golly does: a cut takes a selection
      message = "nothing selected to cut";
      return;
    }
    // The selection alone, or the whole world.
    std::vector<uint8_t> plane(PlaneBytes, 0);
    if (selection.Empty()) {
      plane = frame.plane;
    } else {
      // The selected cells keep their places in an otherwise empty plane of full size, because the
      // writer takes whole planes.
      for (int y = 0; y < selection.height; ++y)
        for (int x = 0; x < selection.width; ++x) {
          const int64_t cell = selection.Cell(x, y);
          if (CellIsLive(frame.plane, cell)) SetCell(plane, cell, true);
        }
    }
    WorldNotes notes;
    notes.source = "the view at generation " + std::to_string(frame.generation);
    notes.rule = {start.table.data(), ruleName, ""};
    std::string rle, error;
    if (!WriterNamed("rle")->encode(Plane(plane.begin(), plane.end()), ExportRows{}, notes, &rle, &error)) {
      message = "cannot copy: " + error;
      return;
    }
    display::SetViewClipboard(rle);
    const int64_t cells = Population(plane);
    message = (cut ? "cut " : "copied ") + WithSeparators(cells) + (cells == 1 ? " cell" : " cells") + " as RLE";
    if (cut && !selection.Empty()) {
      WorldState world = state();
      // The history gets its own copy, taken before the cells in `world` are cleared.
      history.Record(state());
      for (int y = 0; y < selection.height; ++y)
        for (int x = 0; x < selection.width; ++x) SetCell(world.plane, selection.Cell(x, y), false);
      setWorld(std::move(world));
    }
  };

  const auto clear = [&] {
    if (selection.Empty()) {
      message = "nothing selected";
      return;
    }
    WorldState world = state();
    history.Record(state());
    for (int y = 0; y < selection.height; ++y)
      for (int x = 0; x < selection.width; ++x) SetCell(world.plane, selection.Cell(x, y), false);
    setWorld(std::move(world));
    message = "cleared the selection";
  };

  // Puts the pattern's top left cell under the pointer. Everything that can refuse it comes before
  // Record, so a failed paste adds no undo step and keeps what could be redone.
  const auto paste = [&](const std::string& text) {
    int64_t at = 0;
    if (!pointerCell(&at)) {
      message = "cannot paste: the pointer is not over the world";
      return;
    }
    CellImage image;
    std::string error;
    if (!ReadPatternText(text, &image, &error)) {
      message = "cannot paste: " + error;
      return;
    }
    if (image.width > WorldColumns || image.height > WorldRows) {
      message = "cannot paste: " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " cells do not fit the world's 640 x 478";
      return;
    }
    WorldState world = state();
    history.Record(state());
    const picture::Selection area{at, image.width, image.height};
    // Only live cells are written, so the pattern is laid over what is there and its dead cells
    // erase nothing.
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (image.At(x, y)) SetCell(world.plane, area.Cell(x, y), true);
    setWorld(std::move(world));
    const GollyPoint p = GollyOfRing(at);
    message = "pasted " + std::to_string(image.width) + " x " + std::to_string(image.height) + " " + image.format +
              " at " + std::to_string(p.x) + "," + std::to_string(p.y);
    if (!image.rule.empty()) message += "; its rule " + image.rule + " not applied";
  };

  // The shown world goes to the opposite side of the history, which is what lets redo bring it
  // back. With nothing to undo or redo, a running view keeps running.
  const auto undo = [&](bool forward) {
    WorldState world;
    if (!(forward ? history.Redo(state(), &world) : history.Undo(state(), &world))) {
      message = forward ? "nothing to redo" : "nothing to undo";
      return;
    }
    // This has to come before setWorld, which would otherwise set the loop running again from the
    // restored world.
    pause();
    if (busy()) loop.SetPaused(true);
    setWorld(std::move(world));
    message = forward ? "redone" : "undone";
  };

  // Keys are offered in a fixed order: the help screen first, then the generation prompt, then a
  // running job, and only then the commands. Each of the first three swallows the key, so Escape
  // closes a prompt or stops a job before it can quit.
  const auto key = [&](const WindowEvent& event) {
    if (help) {  // any key closes the help
      help = false;
      dirty = true;
      return;
    }
    if (asking) {
      // Eighteen digits make at most 999,999,999,999,999,999, which is below the 64-bit maximum,
      // so stoll below cannot overflow.
      if (event.key >= '0' && event.key <= '9' && digits.size() < 18) {
        digits += char(event.key);
      } else if (event.key == display::KeyBackspace && !digits.empty()) {
        digits.pop_back();
      } else if (event.key == display::KeyEscape) {
        asking = false;
      } else if (event.key == display::KeyReturn) {
        asking = false;
        // Enter with no digits just closes the prompt, without a job or an undo step.
        if (!digits.empty()) {
          target = std::stoll(digits);
          // The whole jump becomes one undo step, back to the world it left.
          history.Record(state());
          // This is the state after the job: the loop runs during GoTo but pauses itself at the
          // end, and the window then agrees with it.
          paused = true;
          loop.GoTo(target);
          ++jobsStarted;
          goingTo = true;
          cycleNote.clear();
        }
      }
      dirty = true;
      return;
    }
    if (busy()) {  // a job runs: Escape stops it, nothing else is taken
      if (event.key == display::KeyEscape) {
        // Pausing ends a GoTo at the generation it has reached, while a stopped search puts back
        // the world it began from.
        loop.SetPaused(true);
        message = goingTo ? "stopped on the way" : "stopped the search";
      }
      return;
    }
    dirty = true;
    if (event.ctrl) {
      switch (event.key) {
        case 'c': if (!event.held) copy(false); break;
        case 'x': if (!event.held) copy(true); break;
        case 'v': if (!event.held) paste(event.text); break;
        // Undo and redo have no test for a held key, so holding one walks on through the history,
        // whereas copy, cut and paste act once a press.
        case 'z': undo(event.shift); break;
        case 'y': undo(true); break;
        default: break;
      }
      return;
    }
    switch (event.key) {
      case 'q':
      case display::KeyEscape:
        quit = true;
        break;
      case 'a':
        if (!event.held) byAge = !byAge;
        message = byAge ? "colour by age" : "colour by age off";
        break;
      case 'h':
      case display::KeyF1:
        help = true;
        break;
      case '/':  // '?' is Shift and slash
        if (event.shift) help = true;
        break;
      case ' ':
        if (event.held) break;
        if (paused) history.Record(state());  // undo goes back to where the run began
        paused = !paused;
        cycleNote.clear();
        applyPace();
        break;
      case 'n':
      case display::KeyTab:
        // Does nothing during playback, slow playback included. Steps asked for before the last
        // ones are finished add up in the loop.
        if (paused) {
          history.Record(state());
          loop.Step(stepSize());
        }
        break;
      case '[':
        stepExponent = std::max(stepExponent - 1, 0);
        // The frame limit is a multiple of the step size, so a new exponent must be sent to the
        // loop.
        applyPace();
        break;
      case ']':
        stepExponent = std::min(stepExponent + 1, MaxStepExponent);
        applyPace();
        break;
      case 'g':
        if (event.held) break;
        asking = true;
        digits.clear();
        break;
      case 'c':
        if (event.held) break;
        // A search that succeeds leaves the world at the end of its transient, so the one it began
        // from is kept for undo.
        history.Record(state());
        paused = true;
        loop.FindCycleFromHere(CycleLimit);
        ++jobsStarted;
        goingTo = false;
        cycleNote.clear();
        message = "searching for the cycle";
        break;
      case 'r':
        if (event.held) break;
        history.Record(state());
        loop.Restart();
        // Counted here, though the loop sets this world itself, so that frames from before the
        // restart are dropped. `agesWorld` is left behind on purpose: the first frame of the new
        // world then has the higher count and starts the ages over.
        ++worldsSet;
        // A stroke not yet sent belongs to the world being left; sending it later would undo the
        // restart. Undo still has it through the state recorded above.
        edited = false;
        cycleNote.clear();
        if (!paused) applyPace();
        break;
      case 'f':
        view = picture::Viewport::Fit(width, height);
        break;
      case '+':
      // On many keyboards plus is Shift and this key, so it works without Shift too.
      case '=':
        speed = std::min(speed + 1, FastestSpeed);
        applyPace();
        break;
      case '-':
        speed = std::max(speed - 1, 0);
        applyPace();
        break;
      case 'z':
        view.ZoomAbout(view.zoom * 2, width / 2, height / 2);
        break;
      case 'x':
        view.ZoomAbout(view.zoom / 2, width / 2, height / 2);
        break;
      case display::KeyDelete:
        clear();
        break;
      case 's':
        // One file a press, of what the window shows; where it went, or why
        // not, on standard error, the kit's own place for such lines.
        if (!event.held) {
          std::string path, error;
          const SavedColours colours = event.shift ? SavedColours::Window : SavedColours::Plain;
          // The ages are passed on only when the window colours by them, so the saved colours
          // match the ones on show; the plain picture does not use them.
          if (SaveFrame(frame, colours, byAge ? &ages : nullptr, &path, &error)) {
            std::fprintf(stderr, "tablife-kit: saved generation %lld in %s%s\n",
                         static_cast<long long>(frame.generation), path.c_str(),
                         event.shift ? " in the window's colours" : "");
            message = "saved " + std::filesystem::path(path).filename().string();
          } else {
            std::fprintf(stderr, "tablife-kit: %s\n", error.c_str());
            message = error;
          }
        }
        break;
      case display::KeyRight:
        view.Pan(PanPixels, 0);
        break;
      case display::KeyLeft:
        view.Pan(-PanPixels, 0);
        break;
      case display::KeyUp:
        view.Pan(0, -PanPixels);
        break;
      case display::KeyDown:
        view.Pan(0, PanPixels);
        break;
      default:
        break;
    }
  };

  const auto mouseAt = [&](const WindowEvent& event) {
    pointerX = event.x;
    pointerY = event.y;
    dirty = true;  // the status line shows the pointer's cell
    if (mouse == Mouse::Drawing && event.down && inWorld(event.x, event.y)) {
      const int64_t cell = view.CellAt(event.x, event.y);
      // Cells already in the stroke's state are skipped, so a motion that changes nothing does not
      // send the world to the loop again.
      if (CellIsLive(frame.plane, cell) != strokeLive) {
        SetCell(frame.plane, cell, strokeLive);
        edited = true;
      }
    } else if (mouse == Mouse::Selecting && event.down) {
      // The pointer may leave the window during a drag; clamping holds the rectangle at the
      // nearest edge cell.
      selection = picture::Selection::Spanning(anchorColumn, anchorRow, view.ColumnAt(std::clamp(event.x, 0, width - 1)),
                                               view.RowAt(std::clamp(event.y, 0, height - 1)));
    }
  };

  const auto button = [&](const WindowEvent& event) {
    pointerX = event.x;
    pointerY = event.y;
    dirty = true;
    // Releasing is handled before the tests below, so a stroke or selection also ends outside the
    // window or while a job runs.
    if (!event.down) {
      mouse = Mouse::Idle;
      return;
    }
    if (!inWorld(event.x, event.y) || busy()) return;
    if (event.shift) {
      mouse = Mouse::Selecting;
      anchorColumn = view.ColumnAt(event.x);
      anchorRow = view.RowAt(event.y);
      // The anchor is spanned with itself, so a Shift press replaces the old selection even before
      // the pointer moves.
      selection = picture::Selection::Spanning(anchorColumn, anchorRow, anchorColumn, anchorRow);
      return;
    }
    // A stroke: one undo step, live or dead as its first cell turns.
    history.Record(state());
    mouse = Mouse::Drawing;
    const int64_t cell = view.CellAt(event.x, event.y);
    strokeLive = !CellIsLive(frame.plane, cell);
    // Drawn into the shown frame right away; `edited` has the whole plane sent to the loop at the
    // next frame, so many motions cost one SetWorld.
    SetCell(frame.plane, cell, strokeLive);
    edited = true;
  };

  if (options.run) {
    paused = false;
    applyPace();
  }
  if (options.untilCycle) {
    // Set after the run option, so with both options the view still stands paused when the search
    // ends.
    paused = true;
    loop.FindCycleFromHere(CycleLimit);
    ++jobsStarted;
    goingTo = false;
    message = "searching for the cycle";
  }

  auto nextFrame = Clock::now();
  while (!quit) {
    const auto wait = std::max(Clock::duration::zero(), nextFrame - Clock::now());
    WindowEvent event;
    // Rounded up to whole milliseconds: with 0.4 ms left it waits 1 ms, where rounding down would
    // give 0 and keep the loop spinning until the frame is due.
    bool got = display::NextViewEvent(&event, std::chrono::ceil<std::chrono::milliseconds>(wait));
    // Everything already queued is handled before a frame is drawn, so a burst of motion events
    // does not cost a redraw for each.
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
          // Each wheel step doubles or halves the zoom about the pointer, in or out by the sign of
          // the count.
          for (int steps = event.steps; steps > 0; --steps) view.ZoomAbout(view.zoom * 2, event.x, event.y);
          for (int steps = event.steps; steps < 0; ++steps) view.ZoomAbout(view.zoom / 2, event.x, event.y);
          dirty = true;
          break;
        case WindowEvent::Kind::Drag:
          // For a drag, x and y are the distance moved; the view goes the opposite way, so the
          // world follows the pointer.
          view.Pan(-event.x, -event.y);
          dirty = true;
          break;
        case WindowEvent::Kind::Button:
          button(event);
          break;
        case WindowEvent::Kind::Motion:
          mouseAt(event);
          break;
      }
      got = display::NextViewEvent(&event, std::chrono::milliseconds(0));
    }
    // An event can end the wait early; if the frame is not yet due, the loop goes back to waiting,
    // so input does not raise the frame rate.
    if (quit || Clock::now() < nextFrame) continue;
    display::ViewWindowSize(&width, &height);

    // A frame: the edits made since the last one go to the loop; else take
    // the newest copy, ask for the next one, show it.
    if (edited) {
      loop.SetWorld(frame.plane, frame.generation);
      ++worldsSet;
      edited = false;
      ages.Reset(frame.plane.data(), frame.generation);
      agesWorld = worldsSet;
      population = Population(frame.plane);
      if (!paused) applyPace();
      dirty = true;
    } else if (loop.TakeFrame(&incoming) && incoming.worldsSet >= worldsSet) {
      std::swap(frame, incoming);
      population = Population(frame.plane);
      // R sets a world of the loop's own: the history starts over there.
      if (frame.worldsSet > agesWorld) {
        ages.Reset(frame.plane.data(), frame.generation);
        agesWorld = frame.worldsSet;
      } else {
        ages.Add(frame.plane.data(), frame.generation);
      }
      dirty = true;
    }
    CycleResult cycle;
    int64_t cycleFrom = 0;
    if (loop.TakeCycle(&cycle, &cycleFrom)) {
      if (cycle.found) {
        cycleNote = "transient " + WithSeparators(cycle.transient) + ", period " + WithSeparators(cycle.period);
        message = "the world comes back: " + cycleNote +
                  (cycleFrom ? " from generation " + WithSeparators(cycleFrom) : std::string());
      } else {
        message = cycle.interrupted ? "stopped the search" : "no cycle within the limit";
      }
    }
    // Asked for on each frame while something moves, because with a frame limit the loop stops
    // once its allowance is used up. A world standing paused needs no request, since the loop
    // hands it over when it changes.
    if (!paused || busy()) loop.RequestFrame();
    const auto shownAt = Clock::now();
    // Slow playback: a step every so often, from here.
    if (!paused && delayed() && !busy() && shownAt >= nextStepAt) {
      loop.Step(stepSize());
      // Counted from this frame and not from the time the step was due, so a stall is not followed
      // by a burst of late steps.
      nextStepAt = shownAt + std::chrono::milliseconds(StepDelays[speed]);
    }
    // Both tests are needed: during slow playback the loop itself is paused, and after a press of
    // Space the last frame may still be from before the pause.
    const bool standing = paused && frame.paused && !busy();
    const double since = std::chrono::duration<double>(shownAt - sampledAt).count();
    // The rate is worked out only when at least half a second has passed, so the division is never
    // by zero: 30,000 generations in 0.5 s show as 60,000. A standing world or a step back in
    // generations shows 0 and starts a new sample.
    if (standing || since >= 0.5 || frame.generation < sampledGeneration) {
      rate = standing || frame.generation < sampledGeneration ? 0.0
                                                              : double(frame.generation - sampledGeneration) / since;
      sampledAt = shownAt;
      sampledGeneration = frame.generation;
    }
    std::string pace;
    if (delayed()) {
      // A delay of 250 ms reads as 4 steps a second; each of those steps is 2^k generations, which
      // the title gives separately.
      pace = ", " + std::to_string(1000 / StepDelays[speed]) + (StepDelays[speed] == 1000 ? " step" : " steps") +
             " a second";
    } else if (FrameLimits[speed - DelayLevels]) {
      pace = ", at most " + WithSeparators(FrameLimits[speed - DelayLevels] * stepSize()) + " a frame";
    }
    const std::string cycleTitle = cycleNote.empty() ? "" : ", " + cycleNote;
    const std::string stepTitle = stepExponent ? ", step 2^" + std::to_string(stepExponent) : "";
    char title[300];
    // snprintf cuts the title at 299 characters, so long numbers cannot overrun the buffer.
    std::snprintf(title, sizeof title, "tablife-kit view: generation %s, population %s, %s gen/s%s%s%s%s",
                  WithSeparators(frame.generation).c_str(), WithSeparators(population).c_str(),
                  WithSeparators(std::llround(rate)).c_str(), stepTitle.c_str(), pace.c_str(), cycleTitle.c_str(),
                  standing ? ", paused" : "");
    display::SetViewTitle(title);
    // A standing world is drawn again only after something changed, so a paused view costs little;
    // the title is set on each frame all the same.
    if (dirty || busy() || !paused) {
      display::Overlay overlay;
      std::string first = "gen " + WithSeparators(frame.generation) + "  pop " + WithSeparators(population) + "  " +
                          WithSeparators(std::llround(rate)) + " gen/s  step 2^" + std::to_string(stepExponent) +
                          "  zoom " + std::to_string(view.zoom) + "  " + ruleName;
      std::string second;
      int64_t cell = 0;
      if (pointerCell(&cell)) {
        const GollyPoint p = GollyOfRing(cell);
        second = "x " + std::to_string(p.x) + " y " + std::to_string(p.y) + "  ";
      }
      if (asking) {
        second += "go to generation: " + digits + "_  (Enter, Escape)";
      } else if (busy() && goingTo) {
        // A target of 0 counts as 100 percent, which avoids dividing by zero; generation 250 on
        // the way to 1,000 shows 25.
        second += "going to " + WithSeparators(target) + ": " +
                  std::to_string(target > 0 ? int(100.0 * double(frame.generation) / double(target)) : 100) +
                  "%  (Escape stops)";
      } else if (busy()) {
        second += "searching for the cycle  (Escape stops)";
      } else {
        if (standing) second += "paused  ";
        second += message;
      }
      overlay.status = {first, second};
      if (help) {
        for (const ViewerAction& action : Actions) {
          std::string line(action.keys);
          // Pads the keys to 22 columns so the descriptions line up. The longest entry,
          // "Ctrl+Shift+Z, Ctrl+Y", has 20 characters and just keeps its two spaces.
          line.resize(std::max<size_t>(line.size() + 2, 22), ' ');
          overlay.help.push_back(line + std::string(action.what));
        }
      }
      overlay.selection = selection;
      display::ShowView(frame.plane.data(), view, overlay, byAge ? &ages : nullptr);
      dirty = false;
    }
    // Advancing from the planned time and not from now keeps the average at sixty frames a second
    // when single frames come a little late.
    nextFrame += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(FrameSeconds));
    // After a longer delay the schedule starts again from here, or the missed frames would all be
    // drawn in a rush.
    if (nextFrame < shownAt) nextFrame = shownAt;
  }

  if (edited) loop.SetWorld(frame.plane, frame.generation);
  loop.Quit();
  // The engine belongs to the worker until Run returns, so it may not be read before this join.
  worker.join();
  display::CloseViewWindow();
  Engine& engine = loop.World();
  // Taken from the engine and not from the frame, because the loop may have computed further since
  // the last copy; `shown` receives what the window last displayed.
  result->generations = loop.Generation();
  result->seconds = loop.ComputingSeconds();
  result->population = PopulationNow(engine);
  result->kernel = engine.ActiveKernel().Name();
  *shown = std::move(frame);
  if (!lost.empty()) {
    // Worded as the program words it.
    *reason = "Display lost: " + lost;
    return ViewEnd::DisplayLost;
  }
  return ViewEnd::Quit;
}

// The span points into a constant table with static lifetime, so it stays valid after the call.
std::span<const ViewerAction> ViewerActions() { return Actions; }

}  // namespace tablife
