// What a headless run samples as it goes: the population series, kept whole
// as the CSV it is written as or thinned to what a plot can show, and what a
// plot says beyond it. Nothing here draws: the plots and animations
// themselves are record/'s (Cairo, giflib), which the kit loads only for the
// runs that ask for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/cell_box.h"

namespace tablife {

// The plot's picture: its size in pixels and the margins around its axes.
inline constexpr int PlotWidth = 960, PlotHeight = 600;
inline constexpr double PlotLeft = 100, PlotRight = 30, PlotTop = 50, PlotBottom = 70;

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

// What of the world an animation shows: the world rows 1 to 478 whole, a box
// of them, or the box that holds the live cells of every frame together with
// `margin` cells around it (within the world rows).
struct GifCrop {
  std::optional<CellBox> box;  // screen rows, within the world rows
  bool live = false;
  int margin = 0;
};

}  // namespace tablife
