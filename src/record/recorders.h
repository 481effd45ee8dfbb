// What a headless run records besides its last world: the population series
// (CSV), a plot of it (PNG or SVG, drawn with Cairo) and an animation of the
// world (GIF, with giflib).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cell_box.h"

namespace tablife {

struct Sample {
  int64_t generation = 0;
  int64_t population = 0;  // live cells of rows 1 to 478
  friend bool operator==(const Sample&, const Sample&) = default;
};

// The population series as a CSV, "generation,population" and then a line a
// sample, kept as the text it is written as: every sample stays, at the
// cost of its line alone.
class PopulationCsv {
 public:
  PopulationCsv();
  void Add(const Sample& sample);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

enum class PlotFormat { Png, Svg };

// The format a plot's file name asks for (.png or .svg, in any case); false
// for any other name.
bool PlotFormatOf(const std::string& path, PlotFormat* format);

// The population series as far as a plot can show it, taken a sample at a
// time in bounded memory however long the run. The generations are cut into
// at most MaxColumns equal spans, each narrower than a pixel column of the
// plot; a span keeps its first, last, lowest and highest sample, so the line
// drawn through them reaches every extreme a column holds. The span doubles
// (neighbours merge) whenever a sample lies beyond the last one. While no
// span holds more than one sample the plot is the series itself.
class PlotSeries {
 public:
  static const size_t MaxColumns;

  void Add(const Sample& sample);
  // The samples the line is drawn through, by generation.
  std::vector<Sample> Points() const;
  int64_t Samples() const { return samples_; }

 private:
  struct Column {
    Sample first, last, lowest, highest;
    bool used = false;
    void Take(const Sample& s);
  };
  void Coarsen();

  std::vector<Column> columns_;
  int64_t span_ = 1;  // generations a column
  int64_t samples_ = 0;
};

// How the population axis runs: evenly, or a decade a step for a series
// that spans several (a zero population then sits on a "0" line of its own
// under the lowest decade).
enum class PlotScale { Linear, Log };

// What a plot says beyond the series: its title names the pattern and the
// rule when given ("Population of glider.rle under B3/S23"), as text fit to
// show (UTF-8, short enough for the title's line).
struct PlotLook {
  PlotScale scale = PlotScale::Linear;
  std::string pattern;
  std::string rule;
};

// The plot's title as PlotLook asks for it.
std::string PlotTitle(const PlotLook& look);

// Population over generations: axes with ticks and labels, the series as a
// line, the title over them (an SVG's <title> too, for readers of the text).
bool EncodePlot(const PlotSeries& series, PlotFormat format, std::string* out, std::string* error,
                const PlotLook& look = {});

// What of the world an animation shows: the world rows 1 to 478 whole, a box
// of them, or the box that holds the live cells of every frame together with
// `margin` cells around it (within the world rows).
struct GifCrop {
  std::optional<CellBox> box;  // screen rows, within the world rows
  bool live = false;
  int margin = 0;
};

// An animation of the world rows 1 to 478, live cells white on black as the
// window shows them, `scale` pixels a cell, one frame per AddFrame, played at
// 25 frames a second in a loop. Frames are compressed as they come: into the
// GIF, or while the box of the live cells is still growing (GifCrop::live)
// deflated, each to about what it takes in the GIF, and put in it at the end.
class GifRecorder {
 public:
  explicit GifRecorder(int scale, GifCrop crop = {});
  ~GifRecorder();
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // The plane: offset 0 of rows 0 to 479.
  bool AddFrame(const uint8_t* plane, std::string* error);
  // The whole file; no more frames after it.
  bool Finish(std::string* gif, std::string* error);
  int Frames() const { return frames_; }
  // After Finish, what the user is told: frames with no live cell to crop to
  // show the one cell at the top left of the world.
  const std::string& Note() const { return note_; }

 private:
  struct Encoder;
  bool PutFrame(const uint8_t* plane, const CellBox& box, std::string* error);

  std::unique_ptr<Encoder> encoder_;
  int scale_;
  GifCrop crop_;
  CellBox live_;                          // the live cells of every frame so far
  std::vector<std::string> heldFrames_;  // deflated planes, until the box is known
  int frames_ = 0;
  std::string note_;
};

}  // namespace tablife
