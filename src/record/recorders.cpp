/*
 * Draws a population series as a PNG or SVG through Cairo, and packs planes of the world into a
 * looping GIF through giflib. EncodePlot picks the surface and DrawPlot lays out axes and line on
 * it; the bytes of both formats gather in one string. GifRecorder encodes a frame at once when its
 * box is known beforehand; for a live crop it holds deflated planes while the box widens, and
 * Finish encodes them with the settled box. The first encoded frame fixes the screen size, so
 * later ones must keep its box and scale. Finish comes last, as it closes the encoder.
 */
#include "record/recorders.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <gif_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "core/world.h"
#include "io/file_name.h"
#include "io/shown_value.h"

namespace tablife {

namespace {

constexpr double Left = PlotLeft, Right = PlotRight, Top = PlotTop, Bottom = PlotBottom;

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A step of 1, 2 or 5 times a power of ten that cuts `range` into about
// `parts` parts; whole numbers only, as generations and cells are.
double TickStep(double range, int parts) {
  // The floor of 1 keeps the step whole: a range of 3 in 6 parts would otherwise give steps of a
  // half.
  const double raw = std::max(range / parts, 1.0);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / magnitude;
  // f lies from 1 up to 10 and goes to a nearby round factor. A range of 1,000 in 6 parts has raw
  // 166.7, magnitude 100 and f 1.67, so the step is 200; an f of 7 or more moves on to the next
  // power of ten.
  return (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * magnitude;
}

// 950, 12,500, 250k, 1.5M: short enough to sit under a tick, in one unit
// along an axis that reaches `top`.
std::string TickLabel(double value, double top) {
  if (top < 1e5) return WithSeparators(std::llround(value));
  // The unit follows `top`, not `value`, so one axis never mixes units: under a top of 2,000,000
  // the value 500,000 reads 0.5M. Zero goes without a unit.
  const char* unit = top < 1e6 ? "k" : top < 1e9 ? "M" : top < 1e12 ? "G" : "T";
  const double scale = top < 1e6 ? 1e3 : top < 1e9 ? 1e6 : top < 1e12 ? 1e9 : 1e12;
  char text[32];
  std::snprintf(text, sizeof text, "%.6g%s", value / scale, value == 0 ? "" : unit);
  return text;
}


// Aligns the ink of the text rather than its origin, which is why the bearings are subtracted. An
// align of 0 puts the left or top edge of the ink at the point, 0.5 its middle, 1 its right or
// bottom edge. The extents depend on the font set in `cr`, so the font size must be set before the
// call.
void ShowText(cairo_t* cr, const std::string& text, double x, double y, double alignX, double alignY) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_move_to(cr, x - extents.x_bearing - extents.width * alignX, y - extents.y_bearing - extents.height * alignY);
  cairo_show_text(cr, text.c_str());
}

// The population axis: where a population goes between the bottom `y0` and
// the top `y1`, and the values its ticks (labelled or not) stand at.
struct PopulationAxis {
  // Holds its numbers by value, since it outlives the function that builds the axis.
  std::function<double(double)> y;
  std::vector<double> labelled, minor;
  double top = 0;  // the highest value, for the labels' unit
};

// Leaves at least 5% of headroom and ends on a whole step. A highest population of 1,000 gives a
// step of 200, and 1,050 / 200 rounds up to 6 steps, so the axis reaches 1,200. For an empty or
// all-zero series both step and yMax are 1, so the mapping never divides by zero.
PopulationAxis LinearAxis(const std::vector<Sample>& samples, double y0, double y1) {
  int64_t maxPopulation = 0;
  for (const Sample& s : samples) maxPopulation = std::max(maxPopulation, s.population);
  const double step = TickStep(double(std::max<int64_t>(maxPopulation, 1)), 6);
  const double yMax = std::max(step, std::ceil(double(maxPopulation) * 1.05 / step) * step);
  PopulationAxis axis;
  axis.y = [=](double p) { return y0 - (y0 - y1) * p / yMax; };
  // The half step of slack keeps a rounding error in the sum from losing the last tick.
  for (double v = 0; v <= yMax + step / 2; v += step) axis.labelled.push_back(v);
  axis.top = yMax;
  return axis;
}

// Pixels between the "0" line and the lowest decade when a population is 0.
constexpr double ZeroGap = 24;

// From the decade at or under the lowest population above 0 to the one at or
// over the highest, at least one decade; 0 (no logarithm) on a line of its
// own under them when the series reaches it.
PopulationAxis LogAxis(const std::vector<Sample>& samples, double y0, double y1) {
  // A `lowest` of 0 means that no population above 0 has been met yet.
  int64_t lowest = 0, highest = 0;
  bool zero = false;
  for (const Sample& s : samples) {
    if (s.population <= 0) {
      zero = true;
      continue;
    }
    lowest = lowest ? std::min(lowest, s.population) : s.population;
    highest = std::max(highest, s.population);
  }
  const int low = lowest ? int(std::floor(std::log10(double(lowest)))) : 0;
  // Populations from 30 to 4,500 give low 1 and high 4, so the decades run from 10 to 10,000. If
  // all are 100, both logarithms are 2 and high is pushed to 3, since equal ends would make the
  // scale divide by zero. With nothing above 0 the axis runs from 1 to 10.
  const int high = std::max(low + 1, highest ? int(std::ceil(std::log10(double(highest)))) : 1);
  const double bottom = zero ? y0 - ZeroGap : y0;
  PopulationAxis axis;
  axis.y = [=](double p) {
    // Zero goes to the baseline, below the lowest decade, which `bottom` has lifted by ZeroGap to
    // make room.
    if (p <= 0) return y0;
    return bottom - (bottom - y1) * (std::log10(p) - low) / (high - low);
  };
  if (zero) axis.labelled.push_back(0);
  for (int k = low; k <= high; ++k) {
    const double decade = std::pow(10.0, k);
    axis.labelled.push_back(decade);
    // The top decade gets no minor ticks, as they would stand above the axis.
    if (k < high)
      for (int m = 2; m < 10; ++m) axis.minor.push_back(m * decade);
  }
  axis.top = std::pow(10.0, high);
  return axis;
}

void DrawPlot(cairo_t* cr, const std::vector<Sample>& samples, const PlotLook& look) {
  const double x0 = Left, x1 = PlotWidth - Right, y0 = PlotHeight - Bottom, y1 = Top;
  int64_t lastGeneration = 0;
  for (const Sample& s : samples) lastGeneration = std::max(lastGeneration, s.generation);
  const double xStep = TickStep(double(std::max<int64_t>(lastGeneration, 1)), 8);
  // Rounds the last generation up to a whole step, with no headroom: 1,050 with a step of 100
  // gives 1,100. An empty series, or one with only generation 0, still gets one step, so px never
  // divides by zero.
  const double xMax = std::max(xStep, std::ceil(double(lastGeneration) / xStep) * xStep);
  const PopulationAxis axis = look.scale == PlotScale::Log ? LogAxis(samples, y0, y1) : LinearAxis(samples, y0, y1);
  const auto px = [&](double g) { return x0 + (x1 - x0) * g / xMax; };
  const auto& py = axis.y;

  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 13);

  // Grid lines and ticks with their labels.
  cairo_set_line_width(cr, 1);
  for (double v = 0; v <= xMax + xStep / 2; v += xStep) {
    // A line one pixel wide centred on a half coordinate fills one column of pixels; on a whole
    // one it would smear over two.
    const double x = std::round(px(v)) + 0.5;
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_move_to(cr, x, y1);
    cairo_line_to(cr, x, y0);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, x, y0);
    cairo_line_to(cr, x, y0 + 5);
    cairo_stroke(cr);
    ShowText(cr, TickLabel(v, xMax), x, y0 + 9, 0.5, 0);
  }
  // Minor ticks exist only on the log axis; they are fainter, shorter and unlabelled.
  for (const double v : axis.minor) {
    const double y = std::round(py(v)) + 0.5;
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
    cairo_move_to(cr, x0, y);
    cairo_line_to(cr, x1, y);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, x0 - 3, y);
    cairo_line_to(cr, x0, y);
    cairo_stroke(cr);
  }
  for (const double v : axis.labelled) {
    const double y = std::round(py(v)) + 0.5;
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_move_to(cr, x0, y);
    cairo_line_to(cr, x1, y);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, x0 - 5, y);
    cairo_line_to(cr, x0, y);
    cairo_stroke(cr);
    ShowText(cr, TickLabel(v, axis.top), x0 - 9, y, 1, 0.5);
  }
  // Axes.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, x0 + 0.5, y1);
  cairo_line_to(cr, x0 + 0.5, y0 + 0.5);
  cairo_line_to(cr, x1, y0 + 0.5);
  cairo_stroke(cr);

  // The series.
  cairo_set_source_rgb(cr, 0.1, 0.3, 0.75);
  cairo_set_line_width(cr, 1.5);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Unlike the grid, the points are not rounded to pixels, so the slope of the line stays true.
    const double x = px(double(samples[i].generation)), y = py(double(samples[i].population));
    if (i == 0) {
      cairo_move_to(cr, x, y);
    } else {
      cairo_line_to(cr, x, y);
    }
  }
  if (samples.size() == 1) cairo_rel_line_to(cr, 0.01, 0);  // a lone sample still shows
  cairo_stroke(cr);

  // Labels.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_font_size(cr, 14);
  ShowText(cr, "generation", (x0 + x1) / 2, PlotHeight - 22, 0.5, 1);
  // Saving and restoring confines the shift and turn to this label; without them the title would
  // be drawn sideways. The shift moves the origin to where the label is centred, and the turn
  // makes it read upwards.
  cairo_save(cr);
  cairo_translate(cr, 24, (y0 + y1) / 2);
  cairo_rotate(cr, -M_PI / 2);
  ShowText(cr, look.scale == PlotScale::Log ? "population (live cells, rows 1 to 478), log scale"
                                             : "population (live cells, rows 1 to 478)",
           0, 0, 0.5, 0.5);
  cairo_restore(cr);
  cairo_set_font_size(cr, 16);
  ShowText(cr, PlotTitle(look), (x0 + x1) / 2, Top / 2, 0.5, 0.5);
}

// `text` fit for an XML element's content.
std::string XmlEscaped(const std::string& text) {
  // Quotes pass unchanged, so the result fits element content but not a quoted attribute.
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c; break;
    }
  }
  return out;
}


}  // namespace

bool EncodePlot(const PlotSeries& series, PlotFormat format, std::string* out, std::string* error,
                const PlotLook& look) {
  const std::vector<Sample> samples = series.Points();
  std::string data;
  // A PNG surface holds pixels that are encoded after drawing, while an SVG surface sends its
  // bytes to `data` itself. Cairo reports a failed creation through the status of the object it
  // returns, so one check after drawing covers that too.
  cairo_surface_t* surface = format == PlotFormat::Png
                                 ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, PlotWidth, PlotHeight)
                                 : cairo_svg_surface_create_for_stream(AppendToString, &data, PlotWidth, PlotHeight);
  cairo_t* cr = cairo_create(surface);
  DrawPlot(cr, samples, look);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS && format == PlotFormat::Png) {
    status = cairo_surface_write_to_png_stream(surface, AppendToString, &data);
  }
  // An SVG is complete only once its surface is finished, so this comes before `data` is used, and
  // the status is read after it to catch errors in those last writes.
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    if (error) *error = std::string("drawing the plot failed: ") + cairo_status_to_string(status);
    return false;
  }
  if (format == PlotFormat::Svg) {
    // The title as text, after the opening tag: the drawn one is glyph outlines.
    const size_t open = data.find("<svg");
    // If the tag is not found, npos is carried through and the SVG stays without the title
    // element.
    const size_t end = open == std::string::npos ? open : data.find('>', open);
    if (end != std::string::npos) data.insert(end + 1, "\n<title>" + XmlEscaped(PlotTitle(look)) + "</title>");
  }
  *out = std::move(data);
  return true;
}

// State of giflib behind one recorder: `data` collects the file, `line` is one row of output
// pixels, and `error` takes the code when there is no open handle to ask.
struct GifRecorder::Encoder {
  GifFileType* gif = nullptr;
  std::string data;
  std::vector<GifByteType> line;
  int error = 0;

  // Called by giflib for output; UserData is the Encoder that was passed to EGifOpen. The full
  // length is returned because giflib takes a shorter count as a failed write.
  static int Write(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<Encoder*>(gif->UserData)->data.append(reinterpret_cast<const char*>(bytes), size_t(length));
    return length;
  }
  std::string Why(const char* what) const {
    const char* reason = GifErrorString(gif ? gif->Error : error);
    return std::string("GIF encoding failed: ") + what + ": " + (reason ? reason : "unknown error");
  }
};

GifRecorder::GifRecorder(int scale, GifCrop crop)
    : encoder_(std::make_unique<Encoder>()), scale_(scale), crop_(crop) {}

// Closes a GIF that Finish did not close. The encoder is still alive here, which matters because
// closing writes its last bytes through Encoder::Write.
GifRecorder::~GifRecorder() {
  if (encoder_->gif) EGifCloseFile(encoder_->gif, nullptr);
}

// A fixed crop encodes the plane straight away, by default all 640 x 478 cells. A live crop only
// widens the box and keeps the plane, so encoding errors show up in Finish instead. The frame
// count rises only after success.
bool GifRecorder::AddFrame(const uint8_t* plane, std::string* error) {
  if (!crop_.live) {
    if (!PutFrame(plane, crop_.box.value_or(CellBox{0, FirstWorldRow, WorldColumns, WorldRows}), error)) return false;
    ++frames_;
    return true;
  }
  live_ = Joined(live_, LiveCellBox(plane, FirstWorldRow, LastWorldRow));
  // compressBound gives the worst-case size, so the output always has room; the string is cut to
  // the real length afterwards, as it is held until Finish.
  std::string deflated(compressBound(PlaneBytes), '\0');
  uLongf length = uLongf(deflated.size());
  // Level 1 is zlib's fastest, which matters as this runs for each frame.
  if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &length, plane, PlaneBytes, 1) != Z_OK) {
    return *error = "keeping a frame failed: zlib ran out of memory", false;
  }
  deflated.resize(length);
  deflated.shrink_to_fit();
  heldFrames_.push_back(std::move(deflated));
  ++frames_;
  return true;
}

bool GifRecorder::PutFrame(const uint8_t* plane, const CellBox& box, std::string* error) {
  Encoder& e = *encoder_;
  const int width = box.columns * scale_, height = box.rows * scale_;
  // The file is opened by the first frame, because only then is the screen size known.
  if (!e.gif) {
    e.gif = EGifOpen(&e, Encoder::Write, &e.error);
    if (!e.gif) return *error = e.Why("opening"), false;
    EGifSetGifVersion(e.gif, true);
    // Index 0 is black and 1 white, so a cell's bit serves directly as its pixel value.
    const GifColorType colours[2] = {{0, 0, 0}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    const bool ok = map && EGifPutScreenDesc(e.gif, width, height, 1, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!ok) return *error = e.Why("the screen"), false;
    // Loops for ever (the NETSCAPE2.0 application block).
    const GifByteType loop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(e.gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(e.gif, 11, "NETSCAPE2.0") != GIF_OK || EGifPutExtensionBlock(e.gif, 3, loop) != GIF_OK ||
        EGifPutExtensionTrailer(e.gif) != GIF_OK) {
      return *error = e.Why("the loop block"), false;
    }
    e.line.resize(size_t(width));
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSAL_UNSPECIFIED;
  control.DelayTime = 4;  // hundredths of a second
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(e.gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK ||
      EGifPutImageDesc(e.gif, 0, 0, width, height, false, nullptr) != GIF_OK) {
    return *error = e.Why("a frame"), false;
  }
  // box.row counts the plane's rows from row 0, which lies outside the world, so no offset is
  // subtracted.
  for (int row = box.row; row < box.row + box.rows; ++row) {
    const uint8_t* bytes = plane + size_t(row) * RowBytes;
    for (int c = 0; c < box.columns; ++c) {
      const int column = box.column + c;
      // The leftmost cell of a byte is its highest bit: column 10 is in byte 1, shifted down by 5.
      const GifByteType cell = (bytes[column / 8] >> (7 - column % 8)) & 1;
      std::fill_n(e.line.begin() + c * scale_, scale_, cell);
    }
    // The row is built once and written `scale_` times, which makes the cells square.
    for (int repeat = 0; repeat < scale_; ++repeat) {
      if (EGifPutLine(e.gif, e.line.data(), width) != GIF_OK) return *error = e.Why("a frame's rows"), false;
    }
  }
  return true;
}

bool GifRecorder::Finish(std::string* gif, std::string* error) {
  if (crop_.live && !heldFrames_.empty()) {
    CellBox box = WithMargin(live_, crop_.margin, FirstWorldRow, LastWorldRow);
    // With no live cell in any frame there is no box to crop to, and a GIF needs some size, so one
    // cell stands in.
    if (live_.Empty()) {
      box = {0, FirstWorldRow, 1, 1};
      note_ = "no frame has a live cell to crop to: the animation shows the one cell at column 0 of world row 1";
    }
    std::vector<uint8_t> plane(PlaneBytes);
    for (std::string& held : heldFrames_) {
      // Reset for each frame: uncompress reads it as the room available and overwrites it with the
      // size produced.
      uLongf length = PlaneBytes;
      if (uncompress(plane.data(), &length, reinterpret_cast<const Bytef*>(held.data()), uLong(held.size())) != Z_OK ||
          length != PlaneBytes) {
        return *error = "GIF encoding failed: a kept frame does not inflate", false;
      }
      // Swapping with a temporary gives the memory back at once, so the held planes shrink away as
      // the GIF grows.
      std::string().swap(held);
      if (!PutFrame(plane.data(), box, error)) return false;
    }
    heldFrames_.clear();
  }
  Encoder& e = *encoder_;
  // Also reached when Finish is called again after a success, as the handle is null by then.
  if (!e.gif) return *error = "GIF encoding failed: no frames", false;
  int closeError = 0;
  const int status = EGifCloseFile(e.gif, &closeError);
  // Cleared before Why, which then reads the stored close error instead of the closed handle, and
  // so that the destructor does not close it again.
  e.gif = nullptr;
  if (status != GIF_OK) {
    e.error = closeError;
    return *error = e.Why("closing"), false;
  }
  *gif = std::move(e.data);
  return true;
}

}  // namespace tablife
