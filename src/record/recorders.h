// What a headless run records besides its last world: the population series
// (CSV), a plot of it (PNG or SVG, drawn with Cairo) and an animation of the
// world (GIF, with giflib).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tablife {

struct Sample {
  int64_t generation = 0;
  int64_t population = 0;  // live cells of rows 1 to 478
};

// "generation,population", then a line a sample.
std::string StatsCsv(const std::vector<Sample>& samples);

enum class PlotFormat { Png, Svg };

// The format a plot's file name asks for (.png or .svg, in any case); false
// for any other name.
bool PlotFormatOf(const std::string& path, PlotFormat* format);

// Population over generations: axes with ticks and labels, the series as a
// line.
bool EncodePlot(const std::vector<Sample>& samples, PlotFormat format, std::string* out, std::string* error);

// An animation of the world rows 1 to 478, live cells white on black as the
// window shows them, `scale` pixels a cell, one frame per AddFrame, played at
// 25 frames a second in a loop. Frames are compressed as they come.
class GifRecorder {
 public:
  explicit GifRecorder(int scale);
  ~GifRecorder();
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // The plane: offset 0 of rows 0 to 479.
  bool AddFrame(const uint8_t* plane, std::string* error);
  // The whole file; no more frames after it.
  bool Finish(std::string* gif, std::string* error);
  int Frames() const { return frames_; }

 private:
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
  int scale_;
  int frames_ = 0;
};

}  // namespace tablife
