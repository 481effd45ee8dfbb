// The engine and the picture as a WebAssembly module for the page: the same
// loaders, kernel choice, step, writers and drawing as the kit, called from
// JavaScript. The page's worker holds one world and steps it; the page holds
// another instance of the module only to draw what the worker sends it.
//
// Every string handed back lives in a buffer of this file until the next call
// that returns one; the page copies it out at once.
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/golly_grid.h"
#include "core/world.h"
#include "patterns/formats.h"
#include "io/shown_value.h"
#include "picture/draw.h"
#include "picture/viewport.h"
#include "patterns/png.h"
#include "patterns/writers.h"
#include "rules/identify.h"
#include "rules/rule_string.h"
#include "sim/headless_run.h"
#include "sim/load_errors.h"
#include "sim/world_source.h"

namespace tablife::web {
namespace {

std::unique_ptr<Engine> world;
std::string message;  // the last load's error or note
std::string tableName;  // how the writers name the rule: the rule box's text, or the pattern's
std::string patternName;
std::string returned;

const char* Returned(std::string text) {
  returned = std::move(text);
  return returned.c_str();
}

// Golly's X,Y of the pattern's top-left cell, as the kit's --pos takes them.
bool ParsePos(const std::string& pos, Placement* placement, std::string* error) {
  const GollyPoint first = GollyOfCell(0, FirstWorldRow), last = GollyOfCell(WorldColumns - 1, LastWorldRow);
  const std::string xs = std::to_string(first.x) + " to " + std::to_string(last.x);
  const std::string ys = std::to_string(first.y) + " to " + std::to_string(last.y);
  const size_t comma = pos.find(',');
  const auto number = [](const std::string& text, long long* value) {
    const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == sign || text.size() > 12 || text.find_first_not_of("0123456789", sign) != std::string::npos) {
      return false;
    }
    *value = std::stoll(text);
    return true;
  };
  long long x = 0, y = 0;
  if (comma == std::string::npos || !number(pos.substr(0, comma), &x) || !number(pos.substr(comma + 1), &y)) {
    *error = "pos wants X,Y, Golly's coordinates of the top-left cell: X from " + xs + " and Y from " + ys +
             ", e.g. pos=-320,-239, not '" + ShownValue(pos) + "'";
    return false;
  }
  if (!CellOfGolly({x, y}, &placement->x, &placement->y)) {
    *error = "pos " + ShownValue(pos) + " lies outside Golly's columns " + xs + " and rows " + ys;
    return false;
  }
  placement->centred = false;
  placement->golly = true;
  return true;
}

// The PNG the browser is decoding for the next load, and its pixels.
std::string pngBytes;
std::vector<uint8_t> pngPixels;

picture::Viewport view;
std::vector<uint32_t> pixels;
std::vector<uint8_t> shownPlane(PlaneBytes);

}  // namespace
}  // namespace tablife::web

using namespace tablife;
using namespace tablife::web;

extern "C" {

// Loads a world as `run` does: `rule` a rule string or a rule table file of
// the module's file system, "" for the pattern's own rule or life.txt;
// `pattern` a file or random:DENSITY[:SEED]; `pos` Golly's X,Y or "". 1 when
// it loaded (tl_message may hold a note), 0 with tl_message the error, and
// the world before it stays.
EMSCRIPTEN_KEEPALIVE int tl_load(const char* rule, const char* pattern, const char* pos) {
  WorldSource source;
  message.clear();
  if (*rule) {
    // What the rule box holds is a table file the page was given, else a
    // rule string, refused in the words of `rule`.
    struct stat file {};
    Rule parsed;
    if (stat(rule, &file) != 0 && !ParseRule(rule, &parsed, &message)) return 0;
    source.rule = rule;
  }
  source.pattern = pattern;
  if (*pos) {
    Placement placement;
    if (!ParsePos(pos, &placement, &message)) return 0;
    source.placement = placement;
  }
  auto engine = std::make_unique<Engine>();
  std::string ruleFromPattern, note, error;
  LoadFailure failure;
  if (!LoadWorld(*engine, source, &ruleFromPattern, &note, &failure, &error)) {
    if (failure.number != 0) {
      std::string report = FormatRuntimeError(failure.number, failure.place);
      while (!report.empty() && (report.back() == '\n' || report.back() == '\r')) report.pop_back();
      message = report + "\n" + PlainLoadError(failure);
    } else {
      message = error;
    }
    return 0;
  }
  message = note;
  world = std::move(engine);
  tableName = source.rule ? *source.rule : !ruleFromPattern.empty() ? ShownValue(pattern) : "life.txt";
  patternName = pattern;
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* tl_message() { return message.c_str(); }

// A PNG is decoded by the browser before it loads: 1 when the file `name`
// is a PNG whose pixels the reader wants and was not given (a name that is
// no file, or any other file, is 0, and loads as it is).
EMSCRIPTEN_KEEPALIVE int tl_png_wanted(const char* name) {
  std::ifstream file(name, std::ios::binary);
  if (!file) return 0;
  pngBytes.assign(MaxPngBytes + 1, '\0');
  file.read(pngBytes.data(), std::streamsize(pngBytes.size()));
  pngBytes.resize(size_t(file.gcount()));
  return pngBytes.size() <= MaxPngBytes && PngWantsPixels(pngBytes) ? 1 : 0;
}

// Room for the browser's `width` x `height` RGBA pixels of that PNG.
EMSCRIPTEN_KEEPALIVE uint8_t* tl_png_pixels(int width, int height) {
  pngPixels.assign(size_t(width) * size_t(height) * 4, 0);
  return pngPixels.data();
}

// The browser's pixels are in (tl_png_pixels), or it failed for `failure`.
EMSCRIPTEN_KEEPALIVE void tl_png_given(int width, int height, const char* failure) {
  GivePngPixels(pngBytes, uint32_t(width), uint32_t(height), *failure ? std::vector<uint8_t>() : std::move(pngPixels),
                failure);
  pngBytes.clear();
  pngPixels.clear();
}

// Up to `n` generations; how many ran (none before a load).
EMSCRIPTEN_KEEPALIVE int tl_step(int n) {
  if (!world) return 0;
  for (int i = 0; i < n; ++i) world->Step();
  return n;
}

EMSCRIPTEN_KEEPALIVE double tl_generation() { return world ? double(world->Generation()) : 0; }
EMSCRIPTEN_KEEPALIVE double tl_population() { return world ? double(PopulationNow(*world)) : 0; }
EMSCRIPTEN_KEEPALIVE const char* tl_kernel() { return world ? world->ActiveKernel().Name() : ""; }

// The rule as the status line names it: the rule string of the table, or
// what kind of table it is ("rule=none table=3x5 ...", as `identify` says).
EMSCRIPTEN_KEEPALIVE const char* tl_rule() {
  if (!world) return "";
  const TableIdentity identity = IdentifyTable(world->Table());
  if (identity.rule) return Returned(*identity.rule);
  const std::string described = DescribeTable(identity, world->ActiveKernel().Name());
  return Returned(described.substr(0, described.find('\n')));  // its summary line, without the reasons
}

// The plane of the newest generation (PlaneBytes), published.
EMSCRIPTEN_KEEPALIVE const uint8_t* tl_plane() { return world ? PlaneNow(*world) : nullptr; }
EMSCRIPTEN_KEEPALIVE int tl_plane_bytes() { return int(PlaneBytes); }

// The world rows as the RLE writer of `export` and `run -o` writes them.
EMSCRIPTEN_KEEPALIVE const char* tl_rle() {
  if (!world) return "";
  const WorldWriter* writer = WriterNamed("rle");
  const uint8_t* now = PlaneNow(*world);
  const Plane plane(now, now + PlaneBytes);
  const WorldNotes notes{patternName + " at generation " + std::to_string(world->Generation()),
                         {world->Table(), tableName, ""}, {}};
  std::string out, error;
  if (!writer->encode(plane, ExportRows(), notes, &out, &error)) return Returned("");
  return Returned(std::move(out));
}

// The text chunk of a PNG of the world rows at one pixel a cell, live white,
// as `export` tags its own: KEYWORD, a zero byte, then the look.
EMSCRIPTEN_KEEPALIVE const char* tl_png_keyword() { return KitPngKeyword.data(); }
EMSCRIPTEN_KEEPALIVE const char* tl_png_text() { return Returned(KitPngText(KitPngLook{})); }

// The drawing side: a plane the page copies in, the viewport, the pixels.
EMSCRIPTEN_KEEPALIVE uint8_t* tl_shown_plane() { return shownPlane.data(); }

EMSCRIPTEN_KEEPALIVE void tl_view_fit(int width, int height) { view = picture::Viewport::Fit(width, height); }
EMSCRIPTEN_KEEPALIVE void tl_view_pan(double dx, double dy) { view.Pan(int64_t(dx), int64_t(dy)); }
EMSCRIPTEN_KEEPALIVE void tl_view_zoom(int zoom, int x, int y) { view.ZoomAbout(zoom, x, y); }
EMSCRIPTEN_KEEPALIVE int tl_view_zoom_now() { return view.zoom; }
// The ring cell under window pixel (x, y): 0 is the first cell of row 1.
EMSCRIPTEN_KEEPALIVE double tl_view_cell(int x, int y) { return double(view.CellAt(x, y)); }

// The shown plane across `width` x `height` pixels as RGBA bytes for an
// ImageData (the picture library draws ARGB words): as the view shows it, or
// with `whole` the world rows at one pixel a cell from the first cell.
EMSCRIPTEN_KEEPALIVE const uint8_t* tl_draw(int width, int height, int whole) {
  pixels.resize(size_t(width) * size_t(height));
  picture::DrawView(shownPlane.data(), whole ? picture::Viewport{} : view, pixels.data(), width, height, width * 4);
  for (uint32_t& p : pixels) {
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    p = 0xFF000000u | (b << 16) | (g << 8) | r;  // bytes R, G, B, A in memory, opaque
  }
  return reinterpret_cast<const uint8_t*>(pixels.data());
}

}  // extern "C"
